/*
 * Reads the query in one pass, pair by pair, into options that start at their defaults. Parsing
 * cannot fail as a whole: a pair that is not accepted adds a warning and changes nothing. Names
 * and values are compared as written, with no percent decoding.
 */
#include "app/PageOptions.h"

#include <limits>
#include <set>

#include "app/ArgNumbers.h"
#include "engine/core/Quote.h"

namespace app {

PageOptions ParsePageQuery(std::string_view query, std::vector<std::string>& warnings) {
    PageOptions options;
    if (!query.empty() && query.front() == '?') {
        query.remove_prefix(1);
    }
    std::set<std::string, std::less<>> seen;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The pair is taken off the query before it is checked, so each continue below still moves
        // the loop forward.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        const size_t eq = pair.find('=');
        const std::string_view name = pair.substr(0, eq);
        // A bare "autopilot" without '=' has an empty value and gets the 0 or 1 warning.
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        const std::string quoted = engine::Quote(name);
        if (name != "autopilot" && name != "seed") {
            warnings.push_back("page address: unknown parameter " + quoted + " ignored");
            continue;
        }
        // The name is recorded before its value is checked, so "autopilot=x&autopilot=1" gives two
        // warnings and autopilot stays off.
        if (!seen.insert(std::string(name)).second) {
            warnings.push_back("page address: " + quoted + " is given twice; the first stands");
            continue;
        }
        if (name == "autopilot") {
            if (value == "1" || value == "0") {
                options.autopilot = value == "1";
            } else {
                warnings.push_back("page address: autopilot must be 0 or 1 (got " +
                                   engine::Quote(value) + "); it stays off");
            }
        } else {
            uint64_t seed = 0;
            if (ParseWholeNumber(value, std::numeric_limits<uint64_t>::max(), seed)) {
                options.seed = seed;
            } else {
                warnings.push_back("page address: seed must be 0 to 18446744073709551615 (got " +
                                   engine::Quote(value) + "); it stays 1");
            }
        }
    }
    return options;
}

}  // namespace app
