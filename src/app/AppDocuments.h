#pragma once
#include <QString>
#include <QStringList>

// Documents handed to the program by the desktop: files named on the command line and files
// sent by a second start of the program to the one already running (a local socket in the
// user's runtime folder that only the same user can reach). Each document reaches
// QuillmarkApp::onOpenDocument after start-up; a second start without documents asks the
// running program to come to the front (QuillmarkApp::onReopen).
namespace AppDocuments {

// The files named in the program's arguments (the program itself and options left out),
// as absolute paths.
QStringList documentsFromArguments(const QStringList& arguments);

// The path of the channel's socket.
QString channelPath();

// Sends the documents (none: a reopen request) to a running instance. True when one took
// them, so this process can end.
bool sendToRunningInstance(const QStringList& documents, int timeoutMs = 2000);

// Starts listening for documents from later starts. False when the channel cannot be made
// (the program then runs on without it).
bool startListening();
void stopListening();

// Hands each document to onOpenDocument once the event loop runs.
void openDocumentsLater(const QStringList& documents);

} // namespace AppDocuments
