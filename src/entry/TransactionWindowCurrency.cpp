// The transaction window's currency and its To account: the currency box follows the account
// the user picks or types, until the user chooses a currency in the box.
#include "entry/TransactionWindow.h"

#include "controls/CurrencyListFollow.h"
#include "controls/LocalizedPopupMenu.h"
#include "controls/MoneyField.h"
#include "controls/TypeAhead.h"
#include "entry/SplitLineList.h"
#include "model/AccountInfo.h"
#include "model/CurrencyRates.h"
#include "model/Globals.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>

void TransactionWindow::followToAccountOnChanges()
{
    // A row selected (by the user or by the window's own checks), and a name typed, completed
    // or put in by code.
    connect(toAccountCombo, &QComboBox::currentIndexChanged, this, [this] { followToAccountCurrency(false); });
    connect(toAccountCombo, &QComboBox::editTextChanged, this, [this] { followToAccountCurrency(true); });
    // Picked from the list, or the field left (Tab, a click elsewhere, Return): the name
    // stands, and the summary names it and its currency.
    const auto settled = [this] {
        followToAccountCurrency(false);
        lineList->updateSummary();
    };
    connect(toAccountCombo, &QComboBox::activated, this, settled);
    if (QLineEdit* edit = toAccountCombo->lineEdit())
        connect(edit, &QLineEdit::editingFinished, this, settled);
    // A currency chosen in the box stays, also the one it showed already.
    connect(currencyPopup, &QComboBox::activated, this, [this] { m_currencyPicked = true; });
}

void TransactionWindow::stopFollowingToAccount()
{
    disconnect(toAccountCombo, nullptr, this, nullptr);
    if (QLineEdit* edit = toAccountCombo->lineEdit())
        disconnect(edit, nullptr, this, nullptr);
}

void TransactionWindow::fillToAccountList(qint64 accountID)
{
    const QPointer<TransactionWindow> window(this);
    const auto filling = [window](const std::function<void()>& fill) {
        {
            const QScopedValueRollback quiet(window->m_fillingToAccounts, true);
            fill();
        }
        window->followToAccountCurrency(false);
    };
    const auto keepClean = keepCleanAcrossRefill();
    filling([&] {
        Globals::fillNameCombo(toAccountCombo, 0, accountID, QString(), -2, -1,
                               [window, keepClean, filling](const std::function<void()>& refill) {
                                   if (window)
                                       keepClean([&] { filling(refill); });
                               });
    });
}

qint64 TransactionWindow::accountNamedInToBox() const
{
    const int row = TypeAhead::findRow(TypeAhead::rowNames(toAccountCombo), toAccountCombo->currentText());
    return row < 0 ? -1 : toAccountCombo->itemData(row).toLongLong();
}

void TransactionWindow::followToAccountCurrency(bool typing)
{
    if (m_currencyPicked || m_fillingToAccounts || isLoading)
        return;
    const qint64 account = accountNamedInToBox();
    if (account < 1 || account == m_currencyAccount)
        return;
    QString currency = m_storedCurrency;
    QString rate = m_storedRateText;
    if (account != m_storedToAccount) {
        try {
            // None Specified, no currency or one the table lacks: the default currency.
            currency = CurrencyRates::rowCurrency(AccountInfo(account).currencyID()).currency;
        } catch (...) {
            return; // not read now (a busy file): followed at the next change
        }
        rate.clear(); // the currency's rate now, as when the box is changed
    }
    m_currencyAccount = account;
    const QScopedValueRollback following(m_followingTypedName, typing);
    const int row = currencyPopup->listIndex();
    if (row < 0 || currencyPopup->rowTag(row).toString().compare(currency, Qt::CaseInsensitive) != 0)
        loadCurrencies(currency);
    if (!rate.isEmpty())
        exchangeRateField->setText(rate);
}

void TransactionWindow::followCurrencies()
{
    if (currencyPopup->count() == 0 || isLoading)
        return; // not filled yet: the list is read when the window loads
    // A stored transaction shown as read stays so: OK then stores nothing, and its rows keep
    // what the change of the table wrote to them.
    const bool asStored = m_firstStoredLine != -1 && deletedLines.isEmpty() && contentSnapshot() == m_storedSnapshot;
    const QString rate = exchangeRateField->text();
    keepCleanAcrossRefill()([&] {
        const bool replaced = CurrencyListFollow::reload(currencyPopup, [this](const QString& chosen) { loadCurrencies(chosen); });
        if (!replaced) {
            exchangeRateField->setText(rate); // the rate it was taken at
        } else {
            // The currency chosen is gone: the default currency at its rate shows, and no
            // line is stored under a currency the table lacks. A choice of the user's that
            // no longer exists is none: the box follows the To account again.
            m_currencyPicked = false;
        }
        // The stored currency, given back when the To account returns to the one read, is the
        // default's at its rate now once the table lacks it.
        if (!m_storedCurrency.isEmpty() && CurrencyRates::rowCurrency(m_storedCurrency).currency.compare(m_storedCurrency, Qt::CaseInsensitive) != 0) {
            m_storedCurrency = CurrencyRates::defaultCurrency();
            m_storedRateText.clear();
        }
    });
    if (asStored)
        m_storedSnapshot = contentSnapshot();
}
