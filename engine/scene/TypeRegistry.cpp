/*
 * Holds the parts of field reading and type lookup that don't depend on a field's C++ type, so the
 * codec templates in the header can share them. A read goes from JSON through ReadFloat or
 * ReadVec, then CheckNumber, and stops at the first false, with the reason left in the load
 * context. The registry keeps one TypeInfo per name and indexes it by name and by C++ type. Types
 * must be registered before loading, dumping or Invoke looks them up.
 */
#include "engine/scene/TypeRegistry.h"

#include <cstdio>

#include "engine/assets/AssetStore.h"
#include "engine/core/Engine.h"

namespace engine {

// The marker comes on top of the limit: 3000 bytes cut to 1024 give 512 + 22 + 512 = 1046.
std::string BoundedMessagePart(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    // The head and the tail: a reason made of nested prefixes ("in template ... at ...: ")
    // ends in what went wrong.
    const std::size_t half = maxBytes / 2;
    return text.substr(0, half) + " ... (" + std::to_string(text.size()) + " bytes) ... " +
           text.substr(text.size() - half);
}

// Worded to follow "got "; only a string also shows its value.
std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string " + Quote(j.get_ref<const std::string&>());
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a value of another kind";
    }
}

Entity* ResolveEntityPath(const IdMap& ids, const std::string& ref) {
    size_t slash = ref.find('/');
    // Without a slash, npos makes this the whole of `ref`. "gate/Door/Handle" gives the id "gate"
    // and leaves "Door/Handle" for FindChild.
    std::string id = ref.substr(0, slash);
    auto it = ids.find(id);
    if (it == ids.end() || it->second == nullptr) {
        return nullptr;
    }
    if (slash == std::string::npos) {
        return it->second;
    }
    return it->second->FindChild(std::string_view(ref).substr(slash + 1));
}

namespace detail {

bool ReadFloat(const Json& j, float& out, const ReadContext& c) {
    if (!j.is_number()) {
        return c.Fail("expected a number, got " + JsonTypeName(j));
    }
    double d = j.get<double>();
    if (!std::isfinite(d)) {
        return c.Fail("number is not finite");
    }
    out = static_cast<float>(d);
    // Checked again after narrowing: 1e39 is finite as a double but becomes infinite as a float.
    if (!std::isfinite(out)) {
        return c.Fail("number is out of the 32-bit float range");
    }
    return true;
}

namespace {
std::string NumberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
}  // namespace

// The flags are tested before the range, so their message wins when both are broken. The range's
// ends are themselves allowed.
bool CheckNumber(double v, unsigned flags, const FieldRange& range, const ReadContext& c) {
    if ((flags & kNonNegative) && v < 0.0) {
        return c.Fail("may not be negative");
    }
    if ((flags & kPositive) && !(v > 0.0)) {
        return c.Fail("must be above 0, got " + NumberText(v));
    }
    if (v < range.min || v > range.max) {
        // An infinite end means that side is open, so only the other end can have been broken and
        // the message names just that one.
        if (range.min == -std::numeric_limits<double>::infinity()) {
            return c.Fail("must be at most " + NumberText(range.max) + ", got " + NumberText(v));
        }
        if (range.max == std::numeric_limits<double>::infinity()) {
            return c.Fail("must be at least " + NumberText(range.min) + ", got " + NumberText(v));
        }
        return c.Fail("must be between " + NumberText(range.min) + " and " + NumberText(range.max) +
                      ", got " + NumberText(v));
    }
    return true;
}

// `out` must have room for `n` floats in a row. On failure the elements before the bad one are
// already written.
bool ReadVec(const Json& j, float* out, int n, const ReadContext& c) {
    if (!j.is_array() || j.size() != static_cast<size_t>(n)) {
        return c.Fail("expected an array of " + std::to_string(n) + " numbers, got " +
                      JsonTypeName(j));
    }
    for (int i = 0; i < n; ++i) {
        if (!ReadFloat(j[static_cast<size_t>(i)], out[i], c.At(static_cast<size_t>(i)))) {
            return false;
        }
    }
    return true;
}

// The caller casts the result to the field's asset type, so `type` must be that same type. A null
// result always leaves the load failed.
void* LoadAssetFor(const ReadContext& c, const std::string& path, std::type_index type) {
    if (c.load.assets == nullptr) {
        c.Fail("no assets folder to load " + Quote(path) + " from");
        return nullptr;
    }
    std::string error;
    void* a = c.load.assets->Load(path, type, error);
    if (a == nullptr) {
        c.Fail(error);
    }
    return a;
}

std::string AssetPathOf(const void* asset) {
    Engine* e = Engine::TryCurrent();
    return e ? e->Assets().PathOf(asset) : std::string();
}

// Matches the script's exact dynamic type, so one derived from the named type is not found.
// Scripts that no longer exist are passed over.
Script* FindComponentByName(Entity& e, const std::string& typeName) {
    const TypeInfo* info = TypeRegistry::Instance().Find(typeName);
    if (info == nullptr) {
        return nullptr;
    }
    for (const auto& s : e.Scripts()) {
        const Script& script = *s;
        if (script.Exists() && std::type_index(typeid(script)) == info->type) {
            return s.get();
        }
    }
    return nullptr;
}

}  // namespace detail

// The first match wins, so of two fields with one name the one registered earlier is found.
const FieldInfo* TypeInfo::FindField(const std::string& n) const {
    for (const FieldInfo& f : fields) {
        if (f.name == n) {
            return &f;
        }
    }
    return nullptr;
}

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

TypeInfo& TypeRegistry::Add(const std::string& name, std::type_index type) {
    auto it = byName_.find(name);
    if (it != byName_.end()) {
        // Registering again starts the type afresh (idempotent registration functions).
        TypeInfo& info = *it->second;
        // Builders append fields, so without this a second registration would list each field
        // twice.
        info.fields.clear();
        info.methods.clear();
        info.type = type;
        byType_[type] = &info;
        return info;
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->type = type;
    // Taken before the move; the object stays at its heap address as `types_` grows, which keeps
    // both maps' pointers valid.
    TypeInfo& ref = *info;
    types_.push_back(std::move(info));
    byName_[name] = &ref;
    byType_[type] = &ref;
    return ref;
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

// Looks only in the methods of the target's own type; a base's are there only if TypeBuilder::Base
// copied them in.
bool TypeRegistry::Invoke(Script& target, const std::string& method) const {
    const TypeInfo* info = Find(target);
    if (info == nullptr) {
        return false;
    }
    auto it = info->methods.find(method);
    if (it == info->methods.end()) {
        return false;
    }
    it->second(target);
    return true;
}

// In order of first registration; registering a name again keeps its place.
std::vector<std::string> TypeRegistry::TypeNames() const {
    std::vector<std::string> out;
    for (const auto& t : types_) {
        out.push_back(t->name);
    }
    return out;
}

}  // namespace engine
