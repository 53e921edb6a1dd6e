#pragma once
// The type registry: every script type registers its type name, its authored fields and its
// bindable methods here, in one place, so that the scene loader can build scripts by name, set
// their fields from JSON, bind buttons to methods, and write scripts back out for dumps.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Math.h"
#include "engine/core/Quote.h"
#include "engine/core/Ref.h"
#include "engine/core/Script.h"

namespace engine {

class AssetStore;
struct Template;

using Json = nlohmann::json;

// Names of authored entities of one file (or of one template instance), for {"ref": ...}.
using IdMap = std::unordered_map<std::string, Entity*>;

// The most of a load error's parts kept for its message: the file's name, the JSON path (whose
// keys come from the file: each is cut to an excerpt by ReadContext::At already) and the reason
// (whose quoted parts are excerpts already). A backstop: a part that is longer still is cut.
inline constexpr std::size_t kFileNameBytes = 256;
inline constexpr std::size_t kMessagePathBytes = 1024;
inline constexpr std::size_t kMessageReasonBytes = 1024;
// `text` when it holds at most `maxBytes` bytes; else its first and last `maxBytes / 2` bytes
// around its length.
std::string BoundedMessagePart(const std::string& text, std::size_t maxBytes);

// Shared state of one load: the file named in messages, the first error, and the reference
// resolutions that wait until every entity of the file exists.
struct LoadContext {
    std::string file;
    AssetStore* assets = nullptr;
    std::string errorPath;
    std::string errorReason;
    std::vector<std::function<bool()>> deferred;

    bool Failed() const { return !errorReason.empty(); }
    bool Fail(const std::string& path, const std::string& reason) {
        if (!Failed()) {
            errorPath = path.empty() ? "/" : BoundedMessagePart(path, kMessagePathBytes);
            errorReason =
                reason.empty() ? "bad value" : BoundedMessagePart(reason, kMessageReasonBytes);
        }
        return false;
    }
};

struct ReadContext {
    LoadContext& load;
    std::string path;  // JSON pointer of the value being read
    IdMap* ids;        // the namespace references resolve in
    // A key read from the file enters the path as an excerpt.
    ReadContext At(const std::string& key) const { return {load, path + "/" + Excerpt(key), ids}; }
    ReadContext At(size_t index) const { return {load, path + "/" + std::to_string(index), ids}; }
    bool Fail(const std::string& reason) const { return load.Fail(path, reason); }
};

// Writing back: names for entities (by path) so references read as paths.
struct WriteContext {
    std::function<std::string(const Entity&)> nameOf;
    // Also the fields registered with kRuntime (a report of the running game); without them the
    // written value reads back as authored.
    bool includeRuntime = true;
};

// Field options checked at load.
enum FieldFlags : unsigned {
    kNoFlags = 0,
    kNonNegative = 1,  // numbers may not be negative (radii, durations)
    kRuntime = 2,      // state of the running game: dumped, never authored
    kPositive = 4,     // numbers must be above 0 (hit points, counts something rests on)
};

// The values an authored number field may take, given at registration and checked at load in
// scenes, templates and "set" overrides alike: min <= value <= max. The default takes any.
struct FieldRange {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
};
inline FieldRange Between(double min, double max) {
    return {min, max};
}
namespace detail {
// A range with its ends as the field's type holds them, so that an authored 0.01 is not refused
// by a minimum of 0.01 for having been read into a float a hair below it.
template <class F>
FieldRange RangeOf(FieldRange range) {
    if constexpr (std::is_floating_point_v<F>) {
        return {static_cast<double>(static_cast<F>(range.min)),
                static_cast<double>(static_cast<F>(range.max))};
    }
    return range;
}
}  // namespace detail

std::string JsonTypeName(const Json& j);
// Resolves "id" or "id/Child/Grandchild" in a namespace; nullptr when not found.
Entity* ResolveEntityPath(const IdMap& ids, const std::string& ref);

// Enumerations read by name (or by number).
template <class E>
struct EnumNames {
    static inline std::vector<std::pair<std::string, int>> names;
};
template <class E>
void RegisterEnum(std::vector<std::pair<std::string, int>> names) {
    EnumNames<E>::names = std::move(names);
}
template <class E>
std::string EnumName(E value) {
    for (const auto& [n, v] : EnumNames<E>::names) {
        if (v == static_cast<int>(value)) {
            return n;
        }
    }
    return std::to_string(static_cast<int>(value));
}

// Copying field values from one built tree to a copy of it: what each entity and script of the
// first became in the copy. References to anything else are kept as they are.
struct CopyMap {
    std::unordered_map<const Entity*, Entity*> entities;
    std::unordered_map<const Script*, Script*> scripts;
};

// Plain serialisable records (rows, tasks, ...) held in fields.
template <class R>
struct RecordFields {
    struct Field {
        std::string name;
        unsigned flags;
        std::function<bool(const Json&, R&, const ReadContext&)> read;
        std::function<Json(const R&, const WriteContext&)> write;
        std::function<void(const R&, R&, const CopyMap&)> copy;
    };
    static inline std::vector<Field> fields;
    static inline std::string name;
};

template <class F, class Enable = void>
struct FieldCodec;

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
// Class types read as records: everything but strings, lists and references.
template <class R>
inline constexpr bool kIsRecord = std::is_class_v<R> && !std::is_same_v<R, std::string> &&
                                  !IsVector<R>::value && !IsRef<R>::value;

namespace detail {
bool ReadFloat(const Json& j, float& out, const ReadContext& c);
// Checks a number read for a field against its flags and range.
bool CheckNumber(double v, unsigned flags, const FieldRange& range, const ReadContext& c);
bool ReadVec(const Json& j, float* out, int n, const ReadContext& c);
// Looks up an asset of a registered kind; the path must name that kind's folder.
void* LoadAssetFor(const ReadContext& c, const std::string& path, std::type_index type);
std::string AssetPathOf(const void* asset);
Script* FindComponentByName(Entity& e, const std::string& typeName);
}  // namespace detail

template <>
struct FieldCodec<float> {
    static bool Read(const Json& j, float& out, const ReadContext& c) {
        return detail::ReadFloat(j, out, c);
    }
    static Json Write(const float& v, const WriteContext&) { return v; }
};
template <>
struct FieldCodec<int> {
    static bool Read(const Json& j, int& out, const ReadContext& c) {
        if (!j.is_number_integer()) {
            if (j.is_number_float()) {
                double d = j.get<double>();
                if (std::isfinite(d) && std::floor(d) == d) {
                    out = static_cast<int>(d);
                    return true;
                }
            }
            return c.Fail("expected a whole number, got " + JsonTypeName(j));
        }
        long long v = j.get<long long>();
        if (v < INT32_MIN || v > INT32_MAX) {
            return c.Fail("number out of the 32-bit range");
        }
        out = static_cast<int>(v);
        return true;
    }
    static Json Write(const int& v, const WriteContext&) { return v; }
};
template <>
struct FieldCodec<bool> {
    static bool Read(const Json& j, bool& out, const ReadContext& c) {
        if (!j.is_boolean()) {
            return c.Fail("expected true or false, got " + JsonTypeName(j));
        }
        out = j.get<bool>();
        return true;
    }
    static Json Write(const bool& v, const WriteContext&) { return v; }
};
template <>
struct FieldCodec<std::string> {
    static bool Read(const Json& j, std::string& out, const ReadContext& c) {
        if (!j.is_string()) {
            return c.Fail("expected a string, got " + JsonTypeName(j));
        }
        out = j.get<std::string>();
        return true;
    }
    static Json Write(const std::string& v, const WriteContext&) { return v; }
};
template <>
struct FieldCodec<Vec2> {
    static bool Read(const Json& j, Vec2& out, const ReadContext& c) {
        return detail::ReadVec(j, &out.x, 2, c);
    }
    static Json Write(const Vec2& v, const WriteContext&) { return Json::array({v.x, v.y}); }
};
template <>
struct FieldCodec<Vec3> {
    static bool Read(const Json& j, Vec3& out, const ReadContext& c) {
        return detail::ReadVec(j, &out.x, 3, c);
    }
    static Json Write(const Vec3& v, const WriteContext&) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct FieldCodec<Vec4> {
    static bool Read(const Json& j, Vec4& out, const ReadContext& c) {
        if (j.is_array() && j.size() == 3) {
            out.w = 1.0f;
            return detail::ReadVec(j, &out.x, 3, c);
        }
        return detail::ReadVec(j, &out.x, 4, c);
    }
    static Json Write(const Vec4& v, const WriteContext&) {
        return Json::array({v.x, v.y, v.z, v.w});
    }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static bool Read(const Json& j, E& out, const ReadContext& c) {
        if (j.is_string()) {
            for (const auto& [n, v] : EnumNames<E>::names) {
                if (n == j.get<std::string>()) {
                    out = static_cast<E>(v);
                    return true;
                }
            }
            std::string known;
            for (const auto& [n, v] : EnumNames<E>::names) {
                known += (known.empty() ? "" : ", ") + n;
            }
            return c.Fail("unknown value " + Quote(j.get<std::string>()) + " (known: " + known +
                          ")");
        }
        if (j.is_number_integer()) {
            int v = j.get<int>();
            for (const auto& [n, value] : EnumNames<E>::names) {
                if (value == v) {
                    out = static_cast<E>(v);
                    return true;
                }
            }
            return c.Fail("no value " + std::to_string(v));
        }
        return c.Fail("expected a name, got " + JsonTypeName(j));
    }
    static Json Write(const E& v, const WriteContext&) { return EnumName(v); }
};

// {"ref": "id"} or {"ref": "id/Child"}; null for none.
template <>
struct FieldCodec<Ref<Entity>> {
    static bool Read(const Json& j, Ref<Entity>& out, const ReadContext& c) {
        if (j.is_null()) {
            out = Ref<Entity>();
            return true;
        }
        if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
            return c.Fail("expected {\"ref\": \"id\"} or null, got " + JsonTypeName(j));
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "ref") {
                return c.At(it.key()).Fail("unknown key in an entity reference");
            }
        }
        std::string ref = j["ref"].get<std::string>();
        IdMap* ids = c.ids;
        ReadContext at = c;
        Ref<Entity>* slot = &out;
        c.load.deferred.push_back([slot, ref, ids, at]() {
            Entity* e = ids ? ResolveEntityPath(*ids, ref) : nullptr;
            if (e == nullptr) {
                return at.Fail("dangling reference " + Quote(ref));
            }
            *slot = Ref<Entity>(e);
            return true;
        });
        return true;
    }
    static Json Write(const Ref<Entity>& v, const WriteContext& w) {
        if (!v) {
            return nullptr;
        }
        return Json{{"ref", w.nameOf ? w.nameOf(*v) : v->Path()}};
    }
};

// {"ref": "id", "component": "Type"}: a script on that entity (the first of the field's type
// when no component is named).
template <class T>
struct FieldCodec<Ref<T>, std::enable_if_t<!std::is_same_v<T, Entity>>> {
    static bool Read(const Json& j, Ref<T>& out, const ReadContext& c) {
        if (j.is_null()) {
            out = Ref<T>();
            return true;
        }
        if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
            return c.Fail("expected {\"ref\": \"id\", \"component\": \"Type\"} or null, got " +
                          JsonTypeName(j));
        }
        std::string component;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "component") {
                if (!it.value().is_string()) {
                    return c.At("component").Fail("expected a type name");
                }
                component = it.value().get<std::string>();
            } else if (it.key() != "ref") {
                return c.At(it.key()).Fail("unknown key in a component reference");
            }
        }
        std::string ref = j["ref"].get<std::string>();
        IdMap* ids = c.ids;
        ReadContext at = c;
        Ref<T>* slot = &out;
        c.load.deferred.push_back([slot, ref, component, ids, at]() {
            Entity* e = ids ? ResolveEntityPath(*ids, ref) : nullptr;
            if (e == nullptr) {
                return at.Fail("dangling reference " + Quote(ref));
            }
            if (!component.empty()) {
                Script* s = detail::FindComponentByName(*e, component);
                if (s == nullptr) {
                    return at.Fail("entity " + Quote(ref) + " has no component " +
                                   Quote(component));
                }
                T* t = dynamic_cast<T*>(s);
                if (t == nullptr) {
                    return at.Fail("component " + Quote(component) + " of " + Quote(ref) +
                                   " is not of the field's type");
                }
                *slot = Ref<T>(t, s->Token());
                return true;
            }
            Ref<T> found = e->GetComponent<T>();
            if (!found) {
                return at.Fail("entity " + Quote(ref) + " has no component of the field's type");
            }
            *slot = found;
            return true;
        });
        return true;
    }
    static Json Write(const Ref<T>& v, const WriteContext& w) {
        if (!v) {
            return nullptr;
        }
        const Script* s = dynamic_cast<const Script*>(v.Get());
        if (s == nullptr) {
            return nullptr;
        }
        return Json{{"ref", w.nameOf ? w.nameOf(s->GetEntity()) : s->GetEntity().Path()}};
    }
};

// {"asset": "folder/name"} (or {"template": "templates/name"}) for run-wide assets.
template <class T>
struct FieldCodec<T*> {
    static bool Read(const Json& j, T*& out, const ReadContext& c) {
        if (j.is_null()) {
            out = nullptr;
            return true;
        }
        std::string key = j.is_object() && j.contains("template") ? "template" : "asset";
        if (!j.is_object() || j.size() != 1 || !j.contains(key) || !j[key].is_string()) {
            return c.Fail("expected {\"asset\": \"folder/name\"} or null, got " + JsonTypeName(j));
        }
        void* a = detail::LoadAssetFor(c.At(key), j[key].get<std::string>(), typeid(T));
        if (a == nullptr) {
            return false;
        }
        out = static_cast<T*>(a);
        return true;
    }
    static Json Write(T* const& v, const WriteContext&) {
        if (v == nullptr) {
            return nullptr;
        }
        return Json{{"asset", detail::AssetPathOf(v)}};
    }
};

template <class F>
struct FieldCodec<std::vector<F>> {
    static bool Read(const Json& j, std::vector<F>& out, const ReadContext& c) {
        if (!j.is_array()) {
            return c.Fail("expected an array, got " + JsonTypeName(j));
        }
        // Size first: deferred references keep pointers into the elements.
        out.clear();
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            if (!FieldCodec<F>::Read(j[i], out[i], c.At(i))) {
                return false;
            }
        }
        return true;
    }
    static Json Write(const std::vector<F>& v, const WriteContext& w) {
        Json a = Json::array();
        for (const F& x : v) {
            a.push_back(FieldCodec<F>::Write(x, w));
        }
        return a;
    }
};

// Records: class types registered with RegisterRecord.
template <class R>
struct FieldCodec<R, std::enable_if_t<kIsRecord<R>>> {
    static bool Read(const Json& j, R& out, const ReadContext& c) {
        if (RecordFields<R>::name.empty()) {
            return c.Fail("this field's record type is not registered");
        }
        if (!j.is_object()) {
            return c.Fail("expected an object (" + RecordFields<R>::name + "), got " +
                          JsonTypeName(j));
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            const typename RecordFields<R>::Field* f = nullptr;
            for (const auto& field : RecordFields<R>::fields) {
                if (field.name == it.key()) {
                    f = &field;
                }
            }
            if (f == nullptr || (f->flags & kRuntime)) {
                return c.At(it.key()).Fail("unknown field of " + RecordFields<R>::name);
            }
            if (!f->read(it.value(), out, c.At(it.key()))) {
                return false;
            }
        }
        return true;
    }
    static Json Write(const R& v, const WriteContext& w) {
        Json o = Json::object();
        for (const auto& f : RecordFields<R>::fields) {
            if ((f.flags & kRuntime) != 0 && !w.includeRuntime) {
                continue;
            }
            o[f.name] = f.write(v, w);
        }
        return o;
    }
};

namespace detail {
// Reads an authored field's value and checks a number against the field's flags and range.
template <class F>
bool ReadField(const Json& j, F& out, unsigned flags, const FieldRange& range,
               const ReadContext& c) {
    if (!FieldCodec<F>::Read(j, out, c)) {
        return false;
    }
    if constexpr (std::is_arithmetic_v<F>) {
        return CheckNumber(static_cast<double>(out), flags, range, c);
    }
    return true;
}
}  // namespace detail

// A field's value into the same field of a copy, references into the copied tree turned to
// the copy's (FieldInfo::copy).
template <class F, class Enable = void>
struct FieldCopy {
    static void Copy(const F& from, F& to, const CopyMap&) { to = from; }
};
template <>
struct FieldCopy<Ref<Entity>> {
    static void Copy(const Ref<Entity>& from, Ref<Entity>& to, const CopyMap& map) {
        auto it = map.entities.find(from.Raw());
        to = it == map.entities.end() ? from : Ref<Entity>(it->second);
    }
};
template <class T>
struct FieldCopy<Ref<T>, std::enable_if_t<!std::is_same_v<T, Entity>>> {
    static void Copy(const Ref<T>& from, Ref<T>& to, const CopyMap& map) {
        to = from;
        if (!from) {
            return;
        }
        auto it = map.scripts.find(dynamic_cast<const Script*>(from.Raw()));
        if (it != map.scripts.end()) {
            to = Ref<T>(dynamic_cast<T*>(it->second));
        }
    }
};
template <class F>
struct FieldCopy<std::vector<F>> {
    static void Copy(const std::vector<F>& from, std::vector<F>& to, const CopyMap& map) {
        to.clear();
        to.resize(from.size());
        for (size_t i = 0; i < from.size(); ++i) {
            FieldCopy<F>::Copy(from[i], to[i], map);
        }
    }
};
template <class R>
struct FieldCopy<R,
                 std::enable_if_t<kIsRecord<R> && !std::is_arithmetic_v<R> && !std::is_enum_v<R>>> {
    static void Copy(const R& from, R& to, const CopyMap& map) {
        to = from;
        for (const auto& f : RecordFields<R>::fields) {
            if (f.copy) {
                f.copy(from, to, map);
            }
        }
    }
};

template <class R>
class RecordBuilder {
public:
    template <class F>
    RecordBuilder& Field(const std::string& name, F R::*member, unsigned flags = kNoFlags,
                         FieldRange range = {}) {
        range = detail::RangeOf<F>(range);
        RecordFields<R>::fields.push_back(
            {name, flags,
             [member, flags, range](const Json& j, R& r, const ReadContext& c) {
                 return detail::ReadField(j, r.*member, flags, range, c);
             },
             [member](const R& r, const WriteContext& w) {
                 return FieldCodec<F>::Write(r.*member, w);
             },
             [member](const R& from, R& to, const CopyMap& map) {
                 FieldCopy<F>::Copy(from.*member, to.*member, map);
             }});
        return *this;
    }
};

template <class R>
RecordBuilder<R> RegisterRecord(const std::string& name) {
    RecordFields<R>::name = name;
    RecordFields<R>::fields.clear();
    return RecordBuilder<R>();
}

struct FieldInfo {
    std::string name;
    unsigned flags = kNoFlags;
    std::function<bool(const Json&, Script&, const ReadContext&)> read;
    std::function<Json(const Script&, const WriteContext&)> write;
    // The value of one script's field into the same field of another of its type.
    std::function<void(const Script&, Script&, const CopyMap&)> copy;
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Script>()> create;
    std::vector<FieldInfo> fields;
    std::map<std::string, std::function<void(Script&)>> methods;

    const FieldInfo* FindField(const std::string& n) const;
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(&info) {}

    template <class F, class C>
    TypeBuilder& Field(const std::string& name, F C::*member, unsigned flags = kNoFlags,
                       FieldRange range = {}) {
        static_assert(std::is_base_of_v<C, T>, "field of another class");
        range = detail::RangeOf<F>(range);
        info_->fields.push_back(
            {name, flags,
             [member, flags, range](const Json& j, Script& s, const ReadContext& c) {
                 C& obj = static_cast<C&>(static_cast<T&>(s));
                 return detail::ReadField(j, obj.*member, flags, range, c);
             },
             [member](const Script& s, const WriteContext& w) {
                 const C& obj = static_cast<const C&>(static_cast<const T&>(s));
                 return FieldCodec<F>::Write(obj.*member, w);
             },
             [member](const Script& from, Script& to, const CopyMap& map) {
                 const C& a = static_cast<const C&>(static_cast<const T&>(from));
                 C& b = static_cast<C&>(static_cast<T&>(to));
                 FieldCopy<F>::Copy(a.*member, b.*member, map);
             }});
        return *this;
    }
    // A number field with a range and no other flag.
    template <class F, class C>
    TypeBuilder& Field(const std::string& name, F C::*member, FieldRange range) {
        return Field(name, member, kNoFlags, range);
    }

    template <class C>
    TypeBuilder& Method(const std::string& name, void (C::*method)()) {
        info_->methods[name] = [method](Script& s) {
            (static_cast<C&>(static_cast<T&>(s)).*method)();
        };
        return *this;
    }

    // Takes over the fields and methods of an already registered base type.
    template <class B>
    TypeBuilder& Base();

private:
    TypeInfo* info_;
};

class TypeRegistry {
public:
    static TypeRegistry& Instance();

    template <class T>
    TypeBuilder<T> Register(const std::string& name) {
        TypeInfo& info = Add(name, typeid(T));
        if constexpr (std::is_default_constructible_v<T>) {
            info.create = [] { return std::unique_ptr<Script>(Script::Make<T>()); };
        }
        return TypeBuilder<T>(info);
    }

    const TypeInfo* Find(const std::string& name) const;
    const TypeInfo* Find(std::type_index type) const;
    const TypeInfo* Find(const Script& s) const { return Find(std::type_index(typeid(s))); }
    // Calls a bindable method; false when the type has no such method.
    bool Invoke(Script& target, const std::string& method) const;
    std::vector<std::string> TypeNames() const;

private:
    TypeInfo& Add(const std::string& name, std::type_index type);
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byType_;
};

template <class T>
template <class B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
    const TypeInfo* base = TypeRegistry::Instance().Find(std::type_index(typeid(B)));
    if (base != nullptr) {
        for (const FieldInfo& f : base->fields) {
            info_->fields.push_back(f);
        }
        for (const auto& [n, m] : base->methods) {
            info_->methods[n] = m;
        }
    }
    return *this;
}

// The engine's own components (bodies, colliders, UI, renderers, ...). Idempotent.
void RegisterEngineTypes();
// The user-interface and render-facing components, and the button invoker (part of the above).
void RegisterUiTypes();
// The engine's own asset kinds beyond templates and text: animator controllers, materials.
void RegisterEngineAssetKinds(AssetStore& assets);

}  // namespace engine
