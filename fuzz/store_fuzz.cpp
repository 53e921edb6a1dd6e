// The store's file: the input is prefs.json (docs/store.md), opened by engine::Prefs as the
// game opens its store in the data folder. Beyond not crashing, what the store promises is
// checked: a usable file is left as it was and a reload gives the same values; an unusable one
// is kept aside byte for byte as prefs.json.corrupt-<time> and the store starts empty; what
// the game then writes and saves reads back the same.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/store/Prefs.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::RegisterGameOnce();  // the quiet log
    namespace fs = std::filesystem;
    const fs::path folder = fuzz::FreshDataDir();
    const fs::path file = folder / "prefs.json";
    const std::string input(reinterpret_cast<const char*>(data), size);
    fuzz::WriteInput(file, data, size);

    engine::Prefs store(file);
    FUZZ_CHECK(!store.Dirty(), "a store is clean after loading");
    int files = 0;
    int asides = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == "prefs.json.lock") {
            continue;  // the savers' lock, made when the file is kept aside
        }
        ++files;
        if (name.rfind("prefs.json.corrupt-", 0) == 0) {
            ++asides;
            FUZZ_CHECK(ReadAll(e.path()) == input, "the unusable file is kept byte for byte");
        }
    }
    if (fs::exists(file)) {
        FUZZ_CHECK(asides == 0 && files == 1, "a usable file is not kept aside");
        FUZZ_CHECK(ReadAll(file) == input, "loading leaves a usable file as it was");
        engine::Prefs again(file);
        FUZZ_CHECK(again.Entries() == store.Entries(), "a usable file loads the same twice");
    } else {
        FUZZ_CHECK(asides == 1 && files == 1, "an unusable file is kept aside once");
        FUZZ_CHECK(store.Entries().empty(), "a store whose file is unusable starts empty");
    }

    // What the game does with its store: read the level, write the next one and a setting,
    // save, and open it again.
    const int level = store.GetInt("level", 1);
    store.SetInt("level", level == 2147483647 ? 1 : level + 1);
    store.SetInt("Tutorial", 1);
    store.DeleteKey("coins");
    FUZZ_CHECK(store.Save(), "a store in a writable folder saves");
    FUZZ_CHECK(!store.Dirty(), "a saved store is clean");
    engine::Prefs reopened(file);
    FUZZ_CHECK(reopened.Entries() == store.Entries(), "what was saved reads back the same");
    return 0;
}
