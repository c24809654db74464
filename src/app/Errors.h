#pragma once
#include <QString>
#include <exception>
#include <stdexcept>
#include <string>

// Error kinds the program throws itself. The unhandled-error report names an error by its
// kind only (see QuillmarkApp::onUnhandledException); classes derived from one of these
// count as that kind.

// Use of a missing object: a record, window or value that should exist and does not.
class NilObjectException : public std::runtime_error {
public:
    explicit NilObjectException(const std::string& what = "nil object") : std::runtime_error(what) {}
};

// An index outside the bounds of a list, array or text.
class OutOfBoundsException : public std::out_of_range {
public:
    explicit OutOfBoundsException(const std::string& what = "out of bounds") : std::out_of_range(what) {}
};

// A key that a dictionary does not hold.
class KeyNotFoundException : public std::runtime_error {
public:
    explicit KeyNotFoundException(const std::string& what = "key not found") : std::runtime_error(what) {}
};

namespace Errors {

enum class Kind { NilObject, OutOfBounds, KeyNotFound, Unknown };

// The kind of an error, tested in the order NilObject, OutOfBounds, KeyNotFound. Besides the
// classes above: std::bad_optional_access, std::bad_weak_ptr and std::bad_function_call count
// as a missing object, std::out_of_range as out of bounds; everything else is Unknown.
Kind kindOf(std::exception_ptr error);

// "NilObjectException", "OutOfBoundsException", "KeyNotFoundException", "UnknownException".
QString kindName(Kind kind);
// "a NilObjectException error", "an OutOfBoundsException error", "a KeyNotFoundException error",
// "an error".
QString kindPhrase(Kind kind);

} // namespace Errors
