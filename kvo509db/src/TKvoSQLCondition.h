// The extra condition of an enumeration, read against the clauses the client library writes and
// turned into SQL with every number a bound parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::db509 {

/// The condition text of an enumeration, as the client writes it: date bounds, a state set and
/// the registration order. Anything else is refused, so no text of the caller reaches the SQL.
class TKvoSQLCondition
{
public:
    /// Reads text (null or empty: no condition). False, with nothing kept, when the text is not
    /// made of exactly the known clauses in their order.
    bool parse(const char* text);

    /// The condition as SQL to append to a WHERE clause (each clause begins with " AND "), with one
    /// '?' per value of values(), in order. Empty when there is no condition.
    const std::string& whereSql() const { return where_; }
    const std::vector<std::int64_t>& values() const { return values_; }
    /// True when the rows are asked newest registration first.
    bool newestFirst() const { return newestFirst_; }

private:
    std::string where_;
    std::vector<std::int64_t> values_;
    bool newestFirst_ = false;
};

} // namespace kvo::db509
