// The extra condition of an enumeration: a small exact reader of the client's clauses.
//
// The clauses, each with a leading blank, in this order:
//   any number of " and <Date> >= N" / " and <Date> <= N" (Date one of RegistrationDate,
//   NotBeforeDate, NotAfterDate, RevokationDate), then at most one of
//   " and BIN_AND(Status, 256)=256", " and Status in(N,N,...)", " and 1=0", then optionally
//   " order by RegistrationDate desc"; N is an unsigned decimal of 1 to 11 digits.
// The SQL written back names only the module's own columns; the numbers are bound.
#include "TKvoSQLCondition.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace kvo::db509 {
namespace {

constexpr std::size_t kMaxDigits = 11;
// More states than the client's state flags can name means the text is not the client's.
constexpr std::size_t kMaxStates = 32;

class Reader
{
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }

    /// Takes word when the text goes on with it.
    bool take(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word) {
            return false;
        }
        pos_ += word.size();
        return true;
    }

    /// Takes an unsigned decimal of 1 to 11 digits.
    bool number(std::int64_t& value)
    {
        std::size_t digits = 0;
        value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            if (++digits > kMaxDigits) {
                return false;
            }
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        return digits > 0;
    }

    std::size_t pos() const { return pos_; }
    void rewind(std::size_t pos) { pos_ = pos; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr const char* kDateColumns[] = {"RegistrationDate", "NotBeforeDate", "NotAfterDate",
                                        "RevokationDate"};

/// One date bound: " and <Date> >= N" or " and <Date> <= N".
bool dateClause(Reader& in, std::string& where, std::vector<std::int64_t>& values)
{
    const std::size_t start = in.pos();
    if (!in.take(" and ")) {
        return false;
    }
    for (const char* column : kDateColumns) {
        if (!in.take(column)) {
            continue;
        }
        const char* op = nullptr;
        if (in.take(" >= ")) {
            op = " >= ?";
        } else if (in.take(" <= ")) {
            op = " <= ?";
        }
        std::int64_t value = 0;
        if (op != nullptr && in.number(value)) {
            where += " AND ";
            where += column;
            where += op;
            values.push_back(value);
            return true;
        }
        break;
    }
    in.rewind(start);
    return false;
}

/// The state condition, when present: the lock mark, a set of states, or no state at all.
bool stateClause(Reader& in, std::string& where, std::vector<std::int64_t>& values)
{
    if (in.take(" and BIN_AND(Status, 256)=256")) {
        where += " AND (Status & ?) = ?";
        values.push_back(256);
        values.push_back(256);
        return true;
    }
    if (in.take(" and 1=0")) {
        where += " AND 0";
        return true;
    }
    if (!in.take(" and Status in(")) {
        return true; // no state condition; what follows must still be known
    }
    where += " AND Status IN (";
    std::size_t count = 0;
    do {
        std::int64_t value = 0;
        if (++count > kMaxStates || !in.number(value)) {
            return false;
        }
        where += count == 1 ? "?" : ",?";
        values.push_back(value);
    } while (in.take(","));
    where += ")";
    return in.take(")");
}

} // namespace

bool TKvoSQLCondition::parse(const char* text)
{
    where_.clear();
    values_.clear();
    newestFirst_ = false;
    if (text == nullptr) {
        return true;
    }
    Reader in{std::string_view(text, std::strlen(text))};
    std::string where;
    std::vector<std::int64_t> values;
    while (dateClause(in, where, values)) {
    }
    if (!stateClause(in, where, values)) {
        return false;
    }
    const bool newestFirst = in.take(" order by RegistrationDate desc");
    if (!in.atEnd()) {
        return false;
    }
    where_ = std::move(where);
    values_ = std::move(values);
    newestFirst_ = newestFirst;
    return true;
}

} // namespace kvo::db509
