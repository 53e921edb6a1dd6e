// The input file of headless runs (`throng run --input FILE`, app/InputScript): the input is
// the file, read by InputScript::Load as the run reads it, then asked for the stick value at
// the times a run asks. What the format promises is checked on what it accepts: times that
// never go back, finite stick values from -1 to 1, and each value holding from its time on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/InputScript.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RegisterGameOnce();  // the quiet log
    static const std::filesystem::path file = fuzz::Scratch::Path() / "moves.jsonl";
    fuzz::WriteInput(file, data, size);
    app::InputScript script;
    std::string error;
    if (!app::InputScript::Load(file.string(), script, error)) {
        FUZZ_CHECK(!error.empty() && script.Entries().empty(), "a refused file says why");
        return 0;
    }
    const auto& entries = script.Entries();
    FUZZ_CHECK(!entries.empty(), "an accepted file holds an entry");
    for (size_t i = 0; i < entries.size(); ++i) {
        const app::InputScript::Entry& e = entries[i];
        FUZZ_CHECK(std::isfinite(e.t) && e.t >= 0.0, "times are finite and not negative");
        FUZZ_CHECK(i == 0 || entries[i - 1].t <= e.t, "times never go back");
        FUZZ_CHECK(std::isfinite(e.value.x) && std::abs(e.value.x) <= 1.0f &&
                       std::isfinite(e.value.y) && std::abs(e.value.y) <= 1.0f,
                   "stick values are from -1 to 1");
        // The last of the entries at this time holds from it on.
        size_t last = i;
        while (last + 1 < entries.size() && entries[last + 1].t == e.t) {
            ++last;
        }
        FUZZ_CHECK(script.ValueAt(e.t) == entries[last].value, "a value holds from its time");
    }
    FUZZ_CHECK(script.ValueAt(std::nextafter(entries.front().t, -1.0)) == engine::Vec2(0.0f),
               "the stick is at rest before the first entry");
    return 0;
}
