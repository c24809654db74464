#include "company/CompanySettingsWindow.h"

#include "company/CompanySettingsParts.h"

#include "app/App.h"
#include "app/AppCommands.h"
#include "controls/UnsavedQuestion.h"
#include "controls/LocalizedBevelButton.h"
#include "controls/RefusedInput.h"
#include "controls/LocalizedCheckBox.h"
#include "controls/LocalizedGroupBox.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/LocalizedPushButton.h"
#include "controls/LocalizedRadioButton.h"
#include "controls/LocalizedStaticText.h"
#include "controls/SelectAllEditField.h"
#include "model/Localization.h"
#include "controls/AlternatingListBox.h"
#include "model/CompanySettings.h"
#include "model/ValueRanges.h"
#include "model/ValueText.h"
#include "model/CurrencyRates.h"
#include "model/BalanceRebuild.h"
#include "model/CurrencyRemoval.h"
#include "model/DefaultCurrencyChange.h"
#include "model/RecordChanges.h"
#include "platform/WorkerWait.h"
#include "platform/Beeper.h"
#include "platform/Db.h"
#include "platform/Prompter.h"

#include <QSet>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

using namespace CompanySettingsParts;

// ---- currencies page -----------------------------------------------------------------------

void CompanySettingsWindow::createCurrenciesPage()
{
    const QColor grey115(115, 115, 115);
    label(10, "currenciesTitleLabel", QStringLiteral("Currencies"), 209, 22, 629, 20, 14, Bold | Centre);
    useCurrenciesCheckBox = new LocalizedCheckBox(QStringLiteral("Enable Currencies"), page(10));
    useCurrenciesCheckBox->setObjectName(QStringLiteral("useCurrenciesCheckBox"));
    place(useCurrenciesCheckBox, 242, 51, 363, 20);
    currenciesNoteLabel = label(10, "currenciesNoteLabel",
                               QStringLiteral("Currencies can be entered and used but amounts will not be converted "
                                              "with exchange rates."),
                               255, 74, 551, 34, 11, Multi, grey115);
    label(10, "updateSourceLabel", QStringLiteral("Update Currencies From:"), 207, 113, 177, 20, 12, Right);
    m_updateSources = new QButtonGroup(this);
    m_updateSources->setExclusive(true);
    const struct {
        const char* caption;
        int left;
        int width;
    } sources[] = {{"Internet", 396, 74}, {"Brackenwell", 477, 100}, {"None", 583, 66}};
    for (int i = 0; i < 3; ++i) {
        auto* b = makeMember<LocalizedRadioButton>(m_updateSources, "updateSourceButton", i, page(10),
                                                   QString::fromUtf8(sources[i].caption));
        place(b, sources[i].left, 113, sources[i].width, 20);
    }
    updateSourceButton(0)->setChecked(true);
    updateRatesButton = new LocalizedPushButton(QStringLiteral("Update Now"), page(10));
    updateRatesButton->setObjectName(QStringLiteral("updateRatesButton"));
    updateRatesButton->setAutoDefault(false);
    place(updateRatesButton, 698, 112, 107, 20);
    updateSourceNoteLabel = label(10, "updateSourceNoteLabel",
                              QStringLiteral("Quillmark will occasionally grab exchange rates from the Internet."), 255,
                              137, 551, 34, 11, Multi, grey115);
    currencyList = new AlternatingListBox(page(10));
    currencyList->setObjectName(QStringLiteral("currencyList"));
    currencyList->SetHeadings(
        {QString(), QStringLiteral("Symbol"), QStringLiteral("Exchange Rate"), QStringLiteral("Online Tag")});
    currencyList->setSelectionMode(QAbstractItemView::SingleSelection);
    currencyList->setRootIsDecorated(false);
    currencyList->setItemDelegate(new FixedRowDelegate(currencyList, 20));
    currencyList->header()->setSectionResizeMode(QHeaderView::Stretch);
    currencyList->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    currencyList->header()->resizeSection(0, 0);
    currencyList->header()->setSectionsMovable(false);
    currencyList->setColumnHidden(0, true);
    currencyList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    currencyList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(currencyList, 240, 178, 566, 100);
    auto bevel = [this](QToolButton* b, const char* name, const QString& caption, int left, int width) {
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        place(b, left, 281, width, 18);
    };
    setDefaultCurrencyButton = new LocalizedBevelButton(page(10));
    bevel(setDefaultCurrencyButton, "setDefaultCurrencyButton", QStringLiteral("Set as Default"), 240, 109);
    removeCurrencyButton = new QToolButton(page(10));
    bevel(removeCurrencyButton, "removeCurrencyButton", QStringLiteral("Remove Currency"), 567, 122);
    removeCurrencyButton->setToolTip(QStringLiteral("Delete the selected Currency."));
    newCurrencyButton = new QToolButton(page(10));
    bevel(newCurrencyButton, "newCurrencyButton", QStringLiteral("New Currency"), 698, 108);
    newCurrencyButton->setToolTip(QStringLiteral("Create a new Currency."));

    currencyGroup = new LocalizedGroupBox(page(10));
    currencyGroup->setObjectName(QStringLiteral("currencyGroup"));
    currencyGroup->setFont(sizedFont(currencyGroup->font(), 10));
    place(currencyGroup, 240, 313, 566, 112);
    auto inGroup = [this](QWidget* w, const char* name, int left, int top, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setFont(QApplication::font());
        place(w, left, top, width, height);
    };
    auto* sign = new LocalizedStaticText(QStringLiteral("Currency Sign:"), currencyGroup);
    sign->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inGroup(sign, "currencySignLabel", 255, 327, 108, 20);
    currencySignField = new SelectAllEditField(currencyGroup);
    inGroup(currencySignField, "currencySignField", 373, 329, 80, 20);
    auto* rate = new LocalizedStaticText(QStringLiteral("Exchange Rate:"), currencyGroup);
    rate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inGroup(rate, "exchangeRateLabel", 255, 359, 108, 20);
    exchangeRateField = new SelectAllEditField(currencyGroup);
    inGroup(exchangeRateField, "exchangeRateField", 373, 359, 80, 20);
    defaultCurrencyLabel = new LocalizedStaticText(QStringLiteral("in USD"), currencyGroup);
    inGroup(defaultCurrencyLabel, "defaultCurrencyLabel", 463, 359, 142, 20);
    auto* tag = new LocalizedStaticText(QStringLiteral("Online Tag:"), currencyGroup);
    tag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inGroup(tag, "onlineTagLabel", 255, 388, 108, 20);
    onlineTagPopup = new LocalizedPopupMenu(currencyGroup);
    inGroup(onlineTagPopup, "onlineTagPopup", 373, 389, 281, 20);
    // The tag can be typed as well as chosen from the currencies the rate service lists, so a
    // currency gets one without the service.
    onlineTagPopup->setEditable(true);
    onlineTagPopup->setInsertPolicy(QComboBox::NoInsert);
    onlineTagPopup->addRow(QStringLiteral("None"));
    onlineTagPopup->insertSeparator(onlineTagPopup->count());
    currencyGroup->setEnabled(false);
    saveRatePerItemCheckBox = new LocalizedCheckBox(QStringLiteral("Save Exchange Rates on Per-Item Basis"), page(10));
    saveRatePerItemCheckBox->setObjectName(QStringLiteral("saveRatePerItemCheckBox"));
    place(saveRatePerItemCheckBox, 242, 433, 363, 20);
    label(10, "saveRatePerItemNoteLabel",
          QStringLiteral("If selected, each Transaction that is not created in the default currency will have the "
                         "current exchange rate stored into the item when it is created. This will help maintain "
                         "historical data more accurately and will prevent updating exchange rates from affecting "
                         "your previously entered items."),
          266, 453, 547, 42, 11, Multi, grey115);

    currencyList->Open = [this] {
        currencyList->numberSortColumns.resize(4);
        currencyList->numberSortColumns[2] = true;
    };
    connect(currencyList, &QTreeWidget::itemSelectionChanged, this, [this] { onCurrencySelected(); });
    connect(currencySignField, &QLineEdit::textChanged, this, [this] { onCurrencySignChanged(); });
    onlineTagPopup->Change = [this] { onOnlineTagChosen(); };
    connect(onlineTagPopup->lineEdit(), &QLineEdit::editingFinished, this, [this] { onOnlineTagTyped(); });
    connect(exchangeRateField, &QLineEdit::editingFinished, this, [this] { onExchangeRateEdited(); });
    connect(newCurrencyButton, &QToolButton::clicked, this, [this] { onNewCurrencyClicked(); });
    connect(updateRatesButton, &QPushButton::clicked, this, [this] { onUpdateRatesClicked(); });
    connect(removeCurrencyButton, &QToolButton::clicked, this, [this] { onRemoveCurrencyClicked(); });
    connect(setDefaultCurrencyButton, &QToolButton::clicked, this, [this] { onSetDefaultCurrencyClicked(); });
    connect(saveRatePerItemCheckBox, &QCheckBox::toggled, this, [this] { onSaveRatePerItemToggled(); });
    connect(useCurrenciesCheckBox, &QCheckBox::toggled, this, [this] { onUseCurrenciesToggled(); });
    connect(m_updateSources, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            onUpdateSourceChosen(id);
    });
    // Keyboard order as the page reads: the switch, where rates come from, the list and its
    // buttons, then the selected currency's fields.
    const QList<QWidget*> order{useCurrenciesCheckBox, updateSourceButton(0), updateSourceButton(1),
                                updateSourceButton(2), updateRatesButton, currencyList, setDefaultCurrencyButton,
                                removeCurrencyButton, newCurrencyButton, currencySignField, exchangeRateField,
                                onlineTagPopup, saveRatePerItemCheckBox};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

void CompanySettingsWindow::loadCurrencies()
{
    App().addToMethodTrail(QStringLiteral("1810501"));
    const bool was = isLoadingCurrencies;
    isLoadingCurrencies = true;
    const qint64 source = CurrencyRates::rateSource();
    if (source >= 0 && source <= 2) {
        updateSourceButton(int(source))->setChecked(true);
        onUpdateSourceChosen(int(source)); // also when that member was on already
    }
    saveRatePerItemCheckBox->setChecked(CurrencyRates::usesItemRates());
    useCurrenciesCheckBox->setChecked(CurrencyRates::currenciesEnabled());
    onUseCurrenciesToggled();
    loadCurrencyList();
    isLoadingCurrencies = was;
    requestExchangeRates();
}

void CompanySettingsWindow::loadCurrencyList()
{
    App().addToMethodTrail(QStringLiteral("1810502"));
    const int selected = currencyList->listIndex();
    // Rebuilt quietly; the group follows the selection once, at the end.
    const QSignalBlocker quiet(currencyList);
    currencyList->removeAllRows();
    const QString defaultID = CurrencyRates::defaultCurrency();
    QFont bold = currencyList->font();
    bold.setBold(true);
    for (const QStringList& c : CurrencyRates::currencies()) {
        const QString tag = c.value(2).isEmpty() ? uiText("None") : c.value(2);
        const int row = currencyList->addRow(
            {c.value(0), c.value(1), ValueText::formatMoneyValue(ValueText::readNumberText(c.value(3)), true), tag});
        QTreeWidgetItem* item = currencyList->Row(row);
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignCenter);
        if (c.value(0).compare(defaultID, Qt::CaseInsensitive) == 0)
            for (int col = 1; col <= 3; ++col)
                item->setFont(col, bold);
    }
    if (selected >= 0 && selected < currencyList->listCount())
        currencyList->setListIndex(selected);
    defaultCurrencyLabel->setText(uiText("in ") + CurrencyRates::currencyDescription(defaultID));
    onCurrencySelected();
}

bool CompanySettingsWindow::saveCurrencies() { return CurrencyRates::saveCurrencies(); }

namespace {
// Puts a currency's value into its field. A list rebuilt while the user is in the field (a
// rate page arriving, a tag stored as Tab leaves it) leaves the field as it is when the value
// is the same, and keeps a whole selection whole, so what is typed next still replaces it.
void showInField(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    const bool wholeSelected = field->hasFocus() && !field->text().isEmpty() && field->selectedText() == field->text();
    field->setText(text);
    if (wholeSelected)
        field->selectAll();
}
} // namespace

void CompanySettingsWindow::onCurrencySelected()
{
    App().addToMethodTrail(QStringLiteral("1810503"));
    const bool was = isLoadingCurrencies;
    isLoadingCurrencies = true;
    currencyGroup->setEnabled(true);
    const int row = currencyList->listIndex();
    if (row < 0) {
        exchangeRateField->clear();
        currencySignField->clear();
        if (onlineTagPopup->listCount() > 0)
            onlineTagPopup->setListIndex(0);
        onlineTagPopup->setEditText(QString());
        currencyGroup->setEnabled(false);
    } else {
        const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
        const qint64 spot = CurrencyRates::currencyIndex(currencyList->cellText(row, 0));
        const QStringList c = table.value(int(spot));
        if (m_typingIn != currencySignField)
            showInField(currencySignField, c.value(1));
        // A rate being typed stays until the field is left.
        if (!(exchangeRateField->hasFocus() && exchangeRateField->isModified()))
            showInField(exchangeRateField, ValueText::formatMoneyValue(ValueText::readNumberText(c.value(3)), true));
        showOnlineTag(c.value(2));
        // A currency that shares the default's online tag takes its rate from the rates page.
        const QString defaultTag = table.value(int(CurrencyRates::currencyIndex(CurrencyRates::defaultCurrency()))).value(2);
        const QString shownTag = currencyList->cellText(row, 3);
        const bool fromPage = shownTag.compare(defaultTag, Qt::CaseInsensitive) == 0 &&
                              shownTag.compare(uiText("None"), Qt::CaseInsensitive) != 0;
        if (fromPage)
            exchangeRateField->clear();
        exchangeRateField->setEnabled(!fromPage);
    }
    isLoadingCurrencies = was;
}

namespace {
// The table with one column of the row of `id` replaced.
void setCurrencyColumn(const QString& id, int column, const QString& value)
{
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const qint64 spot = CurrencyRates::currencyIndex(id);
    table = CurrencyRates::currencies(); // currencyIndex may have made the built-in row
    if (spot < 0 || spot >= table.size())
        return;
    table[int(spot)][column] = value;
    CurrencyRates::setCurrencies(table);
}
} // namespace

void CompanySettingsWindow::onCurrencySignChanged()
{
    const int row = currencyList->listIndex();
    if (isLoadingCurrencies || row < 0)
        return;
    App().addToMethodTrail(QStringLiteral("1810504"));
    const QString symbol = currencySignField->text();
    // The stored table is marked up with these; a symbol holding one would split it.
    if (symbol.contains(QLatin1Char('<')) || symbol.contains(QLatin1Char('>')) || symbol.contains(QLatin1Char('\n')) ||
        symbol.contains(QLatin1Char('\r'))) {
        Beeper::beep();
        return;
    }
    setCurrencyColumn(currencyList->cellText(row, 0), 1, symbol);
    currencyEdited(currencyList->cellText(row, 0));
    m_typingIn = currencySignField;
    loadCurrencyList();
    m_typingIn = nullptr;
    currencySignField->setFocus();
    saveCurrencies();
}

// Leaving the rate field (or Return) stores a whole rate within the limits; anything else is
// refused with a message naming the limits, and the field shows the rate from before the
// edit again. Nothing is stored while the rate is being typed, so a half-typed "7" of "7x"
// never becomes the rate.
bool CompanySettingsWindow::onExchangeRateEdited()
{
    const int row = currencyList->listIndex();
    if (isLoadingCurrencies || row < 0 || m_refusing || !exchangeRateField->isEnabled())
        return true;
    const QString id = currencyList->cellText(row, 0);
    const QString stored = CurrencyRates::currencies().value(int(CurrencyRates::currencyIndex(id))).value(3);
    const double before = ValueText::readNumberText(stored);
    bool whole = false;
    const double rate = ValueText::readTypedRate(exchangeRateField->text(), &whole);
    // A field left as it was shown is no edit, whatever the stored rate.
    const bool edited = exchangeRateField->isModified();
    const bool refused = edited && (!whole || !ValueRanges::rateInRange(rate));
    if (edited && !refused && rate != before) {
        App().addToMethodTrail(QStringLiteral("1810505"));
        setCurrencyColumn(id, 3, ValueText::storedNumberText(rate));
        currencyEdited(id);
        loadCurrencyList();
        saveCurrencies();
    }
    if (refused) {
        m_refusing = true;
        RefusedInput::refuseRate(
            uiText("The rate from before the edit, ") + ValueText::formatMoneyValue(before, true) + uiText(", is kept."),
            this);
    }
    // The field shows the stored rate, in the list's form.
    const QStringList c = CurrencyRates::currencies().value(int(CurrencyRates::currencyIndex(id)));
    {
        const bool was = isLoadingCurrencies;
        isLoadingCurrencies = true;
        exchangeRateField->setText(ValueText::formatMoneyValue(ValueText::readNumberText(c.value(3)), true));
        isLoadingCurrencies = was;
    }
    if (!refused)
        return true;
    exchangeRateField->setFocus();
    exchangeRateField->selectAll();
    m_refusing = false;
    return false;
}

// The tag of a currency in the tag pop-up: the service's row for it when listed, else the tag
// as text (empty for none).
void CompanySettingsWindow::showOnlineTag(const QString& tag)
{
    const bool was = isLoadingCurrencies;
    isLoadingCurrencies = true;
    int match = -1;
    for (int i = 2; i < onlineTagPopup->listCount() && match < 0; ++i)
        if (!tag.isEmpty() && onlineTagPopup->rowTag(i).toString().compare(tag, Qt::CaseInsensitive) == 0)
            match = i;
    if (match < 0 && tag.compare(uiText("None"), Qt::CaseInsensitive) == 0 && onlineTagPopup->listCount() > 0)
        match = 0;
    if (match >= 0) {
        onlineTagPopup->setListIndex(match);
        onlineTagPopup->setEditText(onlineTagPopup->List(match));
    } else {
        onlineTagPopup->setEditText(tag);
    }
    isLoadingCurrencies = was;
}

void CompanySettingsWindow::onOnlineTagChosen()
{
    const int row = currencyList->listIndex();
    const int choice = onlineTagPopup->listIndex();
    if (isLoadingCurrencies || row < 0 || choice < 0)
        return;
    App().addToMethodTrail(QStringLiteral("1810506"));
    applyOnlineTag(choice == 0 ? uiText("None") : onlineTagPopup->rowTag(choice).toString());
}

bool CompanySettingsWindow::onOnlineTagTyped()
{
    const int row = currencyList->listIndex();
    if (isLoadingCurrencies || row < 0 || m_refusing)
        return true;
    const QString text = onlineTagPopup->currentText().trimmed();
    QString tag = text;
    for (int i = 0; i < onlineTagPopup->listCount(); ++i) {
        if (i != 1 && onlineTagPopup->List(i).compare(text, Qt::CaseInsensitive) == 0) {
            tag = i == 0 ? uiText("None") : onlineTagPopup->rowTag(i).toString();
            break;
        }
    }
    return applyOnlineTag(tag);
}

bool CompanySettingsWindow::settleTypedCurrencyFields()
{
    QLineEdit* tagField = onlineTagPopup->lineEdit();
    const bool rateTyped = exchangeRateField->isEnabled() && exchangeRateField->isModified();
    const bool tagTyped = tagField && tagField->isModified();
    if (currencyList->listIndex() < 0 || (!rateTyped && !tagTyped))
        return true;
    // The question takes the focus from the field, which would store what was typed before the
    // user answers: the fields' own handlers wait while it is up.
    m_refusing = true;
    const UnsavedQuestion::Answer answer =
        UnsavedQuestion::ask(uiText("Would you like to save the changes to this Currency?"), this);
    m_refusing = false;
    if (answer == UnsavedQuestion::Answer::DontSave) {
        exchangeRateField->setModified(false);
        if (tagField)
            tagField->setModified(false);
        onCurrencySelected(); // the fields show the stored values again
        return true;
    }
    if (answer != UnsavedQuestion::Answer::Save)
        return false;
    // A refused value keeps the window open with its field selected.
    if (rateTyped && !onExchangeRateEdited())
        return false;
    return !tagTyped || onOnlineTagTyped();
}

bool CompanySettingsWindow::applyOnlineTag(const QString& tag)
{
    const int row = currencyList->listIndex();
    if (row < 0)
        return false;
    const QString id = currencyList->cellText(row, 0);
    const CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    const QString stored = table.value(int(CurrencyRates::currencyIndex(id))).value(2);
    if (tag.compare(stored, Qt::CaseSensitive) == 0) {
        showOnlineTag(stored);
        return true;
    }
    const bool none = tag.isEmpty() || tag.compare(uiText("None"), Qt::CaseInsensitive) == 0;
    QString refusal;
    if (!none) {
        // Tags are the service's currency codes: letters and digits, and short.
        bool plain = tag.size() <= 16;
        for (const QChar ch : tag)
            plain = plain && ch.isLetterOrNumber();
        if (!plain) {
            refusal = uiText("An online tag holds letters and digits only, at most 16 of them.");
        } else {
            for (const QStringList& c : table)
                if (c.value(0).compare(id, Qt::CaseInsensitive) != 0 && c.value(2).compare(tag, Qt::CaseInsensitive) == 0)
                    refusal = uiText("Another currency already has the online tag ") + QStringLiteral("\u201C") + tag +
                              QStringLiteral("\u201D.");
        }
    }
    if (!refusal.isEmpty()) {
        m_refusing = true;
        Prompter::instance().showMessageBox(uiText("This online tag cannot be used."), refusal, this);
        showOnlineTag(stored);
        onlineTagPopup->setFocus();
        onlineTagPopup->lineEdit()->selectAll();
        m_refusing = false;
        return false;
    }
    if (id.compare(CurrencyRates::defaultCurrency(), Qt::CaseInsensitive) == 0 && !tag.isEmpty() &&
        tag.compare(uiText("None"), Qt::CaseInsensitive) == 0)
        updateSourceButton(2)->setChecked(true);
    setCurrencyColumn(id, 2, tag);
    currencyEdited(id);
    loadCurrencyList();
    saveCurrencies();
    requestExchangeRates();
    return true;
}

void CompanySettingsWindow::onNewCurrencyClicked()
{
    App().addToMethodTrail(QStringLiteral("1810507"));
    dropUntouchedNewCurrency(); // one new row at a time
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    QString id;
    bool taken = true;
    while (taken) { // an ID already in the table is drawn again
        id = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        taken = false;
        for (const QStringList& c : table)
            taken = taken || c.value(0).compare(id, Qt::CaseInsensitive) == 0;
    }
    // No online tag yet: the user types one (two currencies never share one), and the rate
    // field stays open for a rate typed by hand. It is stored once it is given something.
    table.append({id, QStringLiteral("$"), QString(), ValueText::storedNumberText(1.0), QStringLiteral("0"),
                  QString(), QString()});
    CurrencyRates::setCurrencies(table);
    m_newCurrencyID = id;
    loadCurrencyList();
    currencyList->setListIndex(currencyList->listCount() - 1);
    // The new row is typed in the fields' reading order: its sign first, the "$" selected so
    // the sign typed replaces it, then Tab to the rate and the online tag.
    currencySignField->setFocus(Qt::OtherFocusReason);
    currencySignField->selectAll();
}

void CompanySettingsWindow::onRemoveCurrencyClicked()
{
    const int row = currencyList->listIndex();
    if (row < 0 || currencyList->listCount() <= 1 || (m_countingRemoval && m_removalCount && m_removalCount->isActive()))
        return;
    App().addToMethodTrail(QStringLiteral("1810508"));
    const QString id = currencyList->cellText(row, 0);
    // What still names the currency is counted on a worker: a large file keeps the window usable.
    m_countingRemoval = true;
    if (!m_removalCount) {
        m_removalCount = new BackgroundJob<QVector<qint64>>(this);
        m_removalCount->setPollInterval(100);
        m_removalCount->reportErrors = false; // a failed count removes nothing, silently
    }
    auto counted = std::make_shared<QVector<qint64>>();
    m_removalCount->onResult = [counted](QVector<qint64>& r) { *counted = std::move(r); };
    const bool isDefault = id.compare(CurrencyRates::defaultCurrency(), Qt::CaseInsensitive) == 0;
    m_removalCount->onFinished = [this, counted, id, isDefault](BackgroundJobOutcome outcome, const QString&) {
        const QVector<qint64> found = *counted;
        m_countingRemoval = false;
        if (outcome != BackgroundJobOutcome::Done || found.size() != 3)
            return; // the count failed or was cut short: nothing removed
        const qint64 total = found[0] + found[1] + found[2];
        if (total > 0 || isDefault) {
            const QString remove = uiText("Remove");
            Prompter::Request ask;
            ask.message = total > 0 ? uiText("This currency is still in use. Remove it anyway?")
                                    : uiText("This is the default currency. Remove it anyway?");
            ask.explanation = Localization::countedText(found[0], "account", "accounts") + QStringLiteral(", ") +
                              Localization::countedText(found[1], "transaction", "transactions") + uiText(" and ") +
                              Localization::countedText(found[2], "recurring transaction", "recurring transactions") +
                              uiText(" use it; their amounts will count as the default currency's.");
            if (isDefault)
                ask.explanation += QLatin1Char(' ') + uiText("The first remaining currency becomes the default currency.");
            ask.buttons = {remove, uiText("Cancel")};
            ask.defaultIndex = 1; // the button that keeps the currency
            ask.cancelIndex = 1;
            ask.icon = Prompter::Icon::Caution;
            ask.parent = this;
            if (Prompter::instance().ask(ask) != remove)
                return;
        }
        removeCurrency(id);
    };
    // Rows and accounts are counted by the currency every reader counts them in, on the worker.
    const CurrencyRates::Snapshot rates;
    m_removalCount->start([id, rates](JobRun<QVector<qint64>>& run) {
        const std::optional<CurrencyRemoval::Uses> uses =
            CurrencyRemoval::countUses(rates, id, [&run] { return run.cancelled(); });
        if (uses)
            run.post(QVector<qint64>{uses->accounts, uses->transactions, uses->recurring});
    });
}

// What used the currency counts as the default currency's from now on, as the question said:
// rewritten with the table in one long group of writes on a worker (CurrencyRemoval). A
// failure leaves the file and the table as they were, and is shown once.
void CompanySettingsWindow::removeCurrency(const QString& id)
{
    QString message, explanation;
    const std::optional<CurrencyRemoval::Removal> removal = CurrencyRemoval::prepare(id, &message, &explanation);
    if (!removal) {
        if (!message.isEmpty())
            Prompter::instance().showMessageBox(message, explanation, this);
        return;
    }
    // A rate page arriving meanwhile would store rates of the table being replaced.
    abandonRateRequest();
    CurrencyRemoval::Outcome outcome;
    Db::WriteError error;
    bool ok = false;
    WorkerWait::run([&] { ok = CurrencyRemoval::apply(*removal, outcome, &error); },
                    uiText("Removing the currency..."), this);
    if (!ok) {
        Db::reportError(error.code, error.message);
        loadCurrencyList();
        return;
    }
    BalanceRebuild::request();
    if (outcome.accountsChanged > 0)
        Globals::announceRecordsChanged(Globals::RecordKind::Accounts);
    if (outcome.transactionsChanged > 0)
        Globals::announceRecordsChanged(Globals::RecordKind::Transactions);
    currencyList->setListIndex(-1);
    loadCurrencyList();
    requestExchangeRates();
}

// The books keep their worth: what the file holds is brought over to the new default in one
// long group of writes on a worker (DefaultCurrencyChange), after a question when some figures
// cannot keep it. A failure leaves the file and the table as they were.
void CompanySettingsWindow::onSetDefaultCurrencyClicked()
{
    const int row = currencyList->listIndex();
    if (row < 0)
        return;
    App().addToMethodTrail(QStringLiteral("1810509"));
    const QString id = currencyList->cellText(row, 0);
    if (id.compare(CurrencyRates::defaultCurrency(), Qt::CaseInsensitive) == 0)
        return; // already the default
    QString message, explanation;
    const std::optional<DefaultCurrencyChange::Change> change = DefaultCurrencyChange::prepare(id, &message, &explanation);
    if (!change) {
        Prompter::instance().showMessageBox(message, explanation, this);
        return;
    }
    // The rows are gone over once: a change that finds rows that would lose worth writes
    // nothing, and is made again once the user accepts them.
    DefaultCurrencyChange::Risks accepted;
    DefaultCurrencyChange::Outcome outcome;
    Db::WriteError error;
    bool ok = false;
    const auto applyChange = [&] {
        WorkerWait::run([&] { ok = DefaultCurrencyChange::apply(*change, accepted, outcome, &error); },
                        uiText("Changing the default currency..."), this);
    };
    applyChange();
    if (!ok && outcome.risksGrew) {
        const QString setAsDefault = uiText("Set as Default");
        if (Prompter::instance().askButtons(Prompter::Kind::Warn,
                                            uiText("Some figures will not keep their worth in the new default "
                                                   "currency. Make it the default anyway?"),
                                            DefaultCurrencyChange::risksText(*change, outcome.found),
                                            {setAsDefault, uiText("Cancel")}, 1, Prompter::Icon::Caution, this)
            != setAsDefault) {
            loadCurrencyList();
            return;
        }
        accepted = outcome.found;
        applyChange();
    }
    if (!ok) {
        if (outcome.risksGrew)
            Prompter::instance().showMessageBox(uiText("The default currency is not changed."),
                                                uiText("Transactions were entered meanwhile. Try again."), this);
        else
            Db::reportError(error.code, error.message);
        loadCurrencyList();
        return;
    }
    BalanceRebuild::request();
    // Accounts given the old default's ID show it; no transaction was added or removed, so the
    // count of them is not read again (a count of every row on this thread).
    if (outcome.accountsChanged > 0)
        Globals::announceRecordsChanged(Globals::RecordKind::Accounts);
    currencyEdited(id);
    loadCurrencyList();
    requestExchangeRates();
}

void CompanySettingsWindow::currencyEdited(const QString& id)
{
    if (id.compare(m_newCurrencyID, Qt::CaseInsensitive) == 0)
        m_newCurrencyID.clear(); // the user's currency now, stored with the edit
}

void CompanySettingsWindow::dropUntouchedNewCurrency()
{
    if (m_newCurrencyID.isEmpty())
        return;
    CurrencyRates::CurrencyTable table = CurrencyRates::currencies();
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).value(0).compare(m_newCurrencyID, Qt::CaseInsensitive) == 0) {
            table.remove(i);
            CurrencyRates::setCurrencies(table);
            // Another change (a rate page, a check box) may have stored the table with it.
            const QString stored =
                Globals::readCompanySetting(QStringLiteral("CURRENCIESSTRING"), QStringLiteral("string"), 13).toString();
            if (stored.contains(m_newCurrencyID, Qt::CaseInsensitive))
                saveCurrencies();
            break;
        }
    }
    m_newCurrencyID.clear();
}

void CompanySettingsWindow::onSaveRatePerItemToggled()
{
    if (isLoadingCurrencies)
        return;
    CurrencyRates::setUsesItemRates(saveRatePerItemCheckBox->isChecked());
    CurrencyRates::saveCurrencies();
}

void CompanySettingsWindow::onUseCurrenciesToggled()
{
    if (!isLoadingCurrencies) {
        CurrencyRates::setCurrenciesEnabled(useCurrenciesCheckBox->isChecked());
        CurrencyRates::saveCurrencies();
    }
    currenciesNoteLabel->setText(
        useCurrenciesCheckBox->isChecked()
            ? uiText("Currencies can be entered and used and amounts will be converted with exchange rates.")
            : uiText("Currencies can be entered and used but amounts will not be converted with exchange rates."));
}

void CompanySettingsWindow::onUpdateSourceChosen(int index)
{
    static const char* const texts[] = {
        "Quillmark will occasionally grab exchange rates from the Internet.",
        "Quillmark will grab exchange rates from Brackenwell whenever you sync between the two applications. "
        "Quillmark will also grab all currencies and currency ID numbers to allow you to keep the same currencies "
        "for items synced between the applications.",
        "You will need to manually update any currencies and any exchange."};
    if (index < 0 || index > 2)
        return;
    updateSourceNoteLabel->setText(uiText(texts[index]));
    const bool fromBrackenwell = index == 1;
    if (fromBrackenwell) {
        currencyList->setListIndex(-1);
        currencyGroup->setEnabled(false);
    }
    currencyList->setEnabled(!fromBrackenwell);
    newCurrencyButton->setEnabled(!fromBrackenwell);
    removeCurrencyButton->setEnabled(!fromBrackenwell);
    setDefaultCurrencyButton->setEnabled(!fromBrackenwell);
    updateRatesButton->setVisible(index != 2);
    if (isLoadingCurrencies)
        return;
    CurrencyRates::setRateSource(index);
    CurrencyRates::saveCurrencies();
    if (index == 0)
        requestExchangeRates();
}

// ---- exchange rates from the currency service ---------------------------------------------------

QString CompanySettingsWindow::currencyServiceUrl; // set at start-up from the preferences file
int CompanySettingsWindow::currencyRequestTimeoutMs = 15000;

namespace {
constexpr qint64 MaxRatePageBytes = 1024 * 1024;

// The online tag of the default currency as stored in its row.
QString defaultOnlineTag()
{
    const qint64 spot = CurrencyRates::currencyIndex(CurrencyRates::defaultCurrency());
    return CurrencyRates::currencies().value(int(spot)).value(2);
}

// A page line whose tag or name would break the stored currency table, or whose tag is
// empty or too long, is dropped before the page is read.
bool isUsableRateLine(const QString& line)
{
    const QStringList fields = line.split(QStringLiteral("::"));
    const QString tag = fields.value(0);
    if (tag.trimmed().isEmpty() || tag.size() > 16)
        return false;
    for (const QString& f : fields.mid(0, 3))
        if (f.contains(QLatin1Char('\r')) || f.contains(QLatin1Char('<')) || f.contains(QLatin1Char('>')))
            return false;
    return true;
}
} // namespace

void CompanySettingsWindow::onUpdateRatesClicked()
{
    if (App().isLocked) {
        Beeper::beep();
        return;
    }
    if (updateSourceButton(0)->isChecked()) {
        if (currencyServiceUrl.trimmed().isEmpty()) {
            Prompter::instance().showMessageBox(uiText("The exchange rates could not be updated."),
                                        uiText("No address of the exchange-rate service is set: add it as "
                                          "CurrencyServiceAddress to the preferences file."),
                                        this);
            return;
        }
        m_reportRates = true; // the request the refill ends with reports its failure
        loadCurrencies();
        m_reportRates = false;
    } else if (updateSourceButton(1)->isChecked()) {
        if (AppCommands::hooks().brackenwellRequestFromSettings)
            AppCommands::hooks().brackenwellRequestFromSettings(QStringLiteral("01-CURRENCIES"));
    }
}

void CompanySettingsWindow::requestExchangeRates()
{
    App().addToMethodTrail(QStringLiteral("1810602"));
    abandonRateRequest(); // a newer request replaces the outstanding one
    m_reportThisRequest = m_reportRates;
    if (currencyServiceUrl.isEmpty())
        return;
    QUrl url(currencyServiceUrl + QStringLiteral("/currencies/index.php"));
    m_rateTag = defaultOnlineTag();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("oid"), QString::fromLatin1(QUrl::toPercentEncoding(m_rateTag)));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(currencyRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = rateNetwork->get(request);
    m_rateReply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxRatePageBytes) {
            reply->setProperty("oversize", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        onRatePageReceived(reply);
    });
}

void CompanySettingsWindow::abandonRateRequest()
{
    if (QNetworkReply* old = std::exchange(m_rateReply, nullptr))
        old->abort();
}

void CompanySettingsWindow::onRatePageReceived(QNetworkReply* reply)
{
    if (reply != m_rateReply) // an older request, replaced meanwhile
        return;
    App().addToMethodTrail(QStringLiteral("1810603"));
    m_rateReply = nullptr;
    const bool report = m_reportThisRequest;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure;
    QString page;
    if (reply->property("oversize").toBool()) {
        failure = uiText("The reply of the currency service was too large.");
    } else if (reply->error() != QNetworkReply::NoError && status == 0) {
        failure = reply->errorString();
    } else if (status != 200) {
        failure = uiText("The currency service answered with status ") + QString::number(status) + QStringLiteral(".");
    } else {
        const QByteArray body = reply->readAll();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        page = utf8.decode(body);
        if (body.size() > MaxRatePageBytes)
            failure = uiText("The reply of the currency service was too large.");
        else if (utf8.hasError())
            failure = uiText("The reply of the currency service is not a rate page.");
        else if (page.trimmed().isEmpty() || page.trimmed().startsWith(QLatin1Char('<')))
            failure = uiText("The reply of the currency service is not a rate page.");
    }
    // A reply for a default currency that has changed since would apply rates to the wrong base.
    if (failure.isEmpty() && m_rateTag.compare(defaultOnlineTag(), Qt::CaseSensitive) != 0)
        return;
    if (!failure.isEmpty()) {
        if (report)
            Prompter::instance().showMessageBox(uiText("The exchange rates could not be updated."), failure, this);
        return;
    }
    QStringList lines;
    for (QString line : page.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line == QStringLiteral(" ") || !isUsableRateLine(line))
            continue;
        lines << line;
    }
    const bool was = isLoadingCurrencies;
    isLoadingCurrencies = true; // rebuilding the pop-up changes no currency's tag
    onlineTagPopup->removeAllRows();
    CurrencyRates::readRatesPage(lines.join(QLatin1Char('\n')));
    onlineTagPopup->addRow(uiText("None"));
    onlineTagPopup->insertSeparator(onlineTagPopup->count());
    for (const QStringList& c : CurrencyRates::downloadedRates())
        onlineTagPopup->addRow(c.value(1) + QStringLiteral(" (") + c.value(0) + QStringLiteral(")"), c.value(1));
    isLoadingCurrencies = was;
    QStringList refused;
    CurrencyRates::updateAllExchangeRates(&refused);
    loadCurrencyList();
    if (!refused.isEmpty() && report)
        Prompter::instance().showMessageBox(CurrencyRates::refusedRatesMessage(refused),
                                            uiText("Their rates on file are kept."), this);
}
