// The dialog value exchange: number parsing and formatting, and the control kinds.
#include "editor/data_exchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "editor/editor_hooks.h"

namespace {

// The parsers call this where the number ended, so "12 " passes while "12x", or "1.5" read as an
// integer, is refused.
bool OnlyBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return *p == '\0';
}

}  // namespace

// Made once; strtod reads in it whatever the process's locale.
locale_t DialogNumberLocale() {
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

QString ToQString(const vzString& text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

vzString FromQString(const QString& text) {
    return vzString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

std::optional<int32_t> ParseDialogInt(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // refuse a good number.
    errno = 0;
    const long long value = std::strtoll(p, &end, 10);
    // An end still at p means no digits were read. The number is read in 64 bits, so 2147483648 is
    // seen as too large instead of wrapping to a negative value.
    if (end == p || !OnlyBlanks(end) || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<float> ParseDialogFloat(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(p, &end, DialogNumberLocale());
    // strtod also accepts "inf" and "nan" and turns 1e999 into infinity; the finite test refuses
    // all three.
    if (end == p || !OnlyBlanks(end) || !std::isfinite(value)) return std::nullopt;
    return static_cast<float>(value);
}

QString FormatDialogFloat(float value) {
    char buffer[64];
    locale_t old = uselocale(DialogNumberLocale());
    // 0.001 gives "0.001" and 1234567 gives "1.23457e+06"; ParseDialogFloat reads both forms.
    std::snprintf(buffer, sizeof(buffer), "%.*g", 6, static_cast<double>(value));
    uselocale(old);
    return QString::fromLatin1(buffer);
}

// The flag makes the later exchange calls return at once, so the focus stays on the first bad
// control. It is not cleared again: another attempt needs a new vzDataExchange.
void vzDataExchange::Fail(QWidget* control, const QString& prompt) {
    failed_ = true;
    EditorMessageBox(dialog_, prompt, QString(), vzBoxIcon::Warning);
    if (control != nullptr) control->setFocus();
}

void vzDataExchange::Int(QLineEdit* edit, int32_t& value) {
    if (failed_ || edit == nullptr) return;
    if (!saving) {
        edit->setText(QString::number(value));
        return;
    }
    const std::optional<int32_t> parsed = ParseDialogInt(edit->text());
    // A refused text leaves value as it was.
    if (!parsed) return Fail(edit, QStringLiteral("Please enter an integer."));
    value = *parsed;
}

void vzDataExchange::Float(QLineEdit* edit, float& value) {
    if (failed_ || edit == nullptr) return;
    if (!saving) {
        edit->setText(FormatDialogFloat(value));
        return;
    }
    const std::optional<float> parsed = ParseDialogFloat(edit->text());
    if (!parsed) return Fail(edit, QStringLiteral("Please enter a number."));
    value = *parsed;
}

void vzDataExchange::Text(QLineEdit* edit, vzString& value) {
    if (failed_ || edit == nullptr) return;
    if (!saving)
        edit->setText(ToQString(value));
    else
        value = FromQString(edit->text());
}

void vzDataExchange::Check(QCheckBox* box, uint8_t& value) {
    if (failed_ || box == nullptr) return;
    if (!saving)
        box->setChecked(value != 0);
    else
        value = box->isChecked() ? 1 : 0;
}

void vzDataExchange::ComboIndex(QComboBox* box, int32_t& value) {
    if (failed_ || box == nullptr) return;
    if (!saving) {
        // An index outside the list selects nothing: with 3 items a value of 3 becomes -1, and
        // reading the box back then stores -1.
        box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
        return;
    }
    const int index = box->currentIndex();
    // Typed text that is not the chosen item's selects nothing.
    if (index < 0 || (box->isEditable() && box->currentText() != box->itemText(index)))
        value = -1;
    else
        value = index;
}

void vzDataExchange::ComboString(QComboBox* box, vzString& value) {
    if (failed_ || box == nullptr) return;
    if (saving) {
        value = FromQString(box->currentText());
        return;
    }
    const QString text = ToQString(value);
    // The first match in list order wins, so "Car" selects "Carrier" when that stands before an
    // exact "Car".
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            box->setCurrentIndex(i);
            return;
        }
    box->setCurrentIndex(-1);
    // Set after the index, because changing the index to -1 clears the edit text.
    if (box->isEditable()) box->setEditText(text);
}
