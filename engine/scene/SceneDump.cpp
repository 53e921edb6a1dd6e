#include "engine/scene/SceneDump.h"

#include <cmath>
#include <set>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/Scene.h"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>

#include <cstdlib>
#define THRONG_HAS_DEMANGLE 1
#endif

namespace engine {

namespace {

// Rotations are written as Euler degrees to a thousandth of a degree: the loader reads degrees,
// and a quaternion's exact bits do not survive the trip through them, so the dump writes angles
// that read back to themselves (a dump of the loaded dump is the same dump).
constexpr double kDegreeSteps = 1000.0;
constexpr int kMaxAngleRefinements = 16;

double RoundDegrees(float degrees) {
    double r = std::round(static_cast<double>(degrees) * kDegreeSteps) / kDegreeSteps;
    if (r >= 360.0) {
        r -= 360.0;
    }
    if (r < 0.0) {
        r += 360.0;
    }
    // Never "-0" and never 360 after the wrap.
    return (r == 0.0 || r >= 360.0) ? 0.0 : r;
}

Vec3 RoundedAngles(const Quat& q) {
    Vec3 e = EulerAngles(q);
    return {static_cast<float>(RoundDegrees(e.x)), static_cast<float>(RoundDegrees(e.y)),
            static_cast<float>(RoundDegrees(e.z))};
}

Json AnglesOf(const Quat& q) {
    // Settle on angles whose own rotation gives them again, so that loading the dump and
    // dumping again changes nothing (close to a pitch of +-90 degrees this may not settle).
    Vec3 angles = RoundedAngles(q);
    for (int i = 0; i < kMaxAngleRefinements; ++i) {
        Vec3 again = RoundedAngles(Euler(angles));
        if (again == angles) {
            break;
        }
        angles = again;
    }
    // Written as the rounded decimals (read back they give the same floats).
    return Json::array({RoundDegrees(angles.x), RoundDegrees(angles.y), RoundDegrees(angles.z)});
}

std::string CppTypeName(const Script& s) {
    const char* raw = typeid(s).name();
#ifdef THRONG_HAS_DEMANGLE
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
    std::free(demangled);
#endif
    return raw;
}

std::vector<Entity*> LiveChildren(const Entity& e) {
    std::vector<Entity*> out;
    for (Entity* c : e.Children()) {
        if (c != nullptr && c->Exists()) {
            out.push_back(c);
        }
    }
    return out;
}

class Dumper {
public:
    Dumper(const Scene& scene, const SceneDumpOptions& options) : options_(options) {
        for (Entity* e : scene.Entities()) {
            if (e->Parent() == nullptr) {
                roots_.push_back(e);
            }
        }
        // Ids first: references may point at entities written later.
        for (Entity* root : roots_) {
            AssignIds(*root, "");
        }
        write_.includeRuntime = options_.includeRuntime;
        write_.nameOf = [this](const Entity& e) {
            auto it = ids_.find(&e);
            // An entity outside this scene: its path names it, though it does not resolve here.
            return it == ids_.end() ? e.Path() : it->second;
        };
    }

    Json Entities() const {
        Json list = Json::array();
        for (Entity* root : roots_) {
            list.push_back(WriteEntity(*root));
        }
        return list;
    }

private:
    // "Root.Child.Grandchild" from the names; "#1", "#2", ... on the later ones when the name
    // is taken (same-named siblings, or names that hold the separator).
    void AssignIds(const Entity& e, const std::string& parentId) {
        std::string part = e.Name().empty() ? "_" : e.Name();
        for (char& ch : part) {
            if (ch == '/') {
                ch = '_';  // ids may not hold '/': that separates an id from a child path
            }
        }
        std::string base = parentId.empty() ? part : parentId + "." + part;
        std::string id = base;
        for (int n = 1; used_.count(id) != 0; ++n) {
            id = base + "#" + std::to_string(n);
        }
        used_.insert(id);
        ids_[&e] = id;
        for (Entity* c : LiveChildren(e)) {
            AssignIds(*c, id);
        }
    }

    Json WriteEntity(const Entity& e) const {
        Json j = Json::object();
        j["id"] = ids_.at(&e);
        j["name"] = e.Name();
        j["tag"] = e.Tag();
        j["layer"] = e.Layer();
        j["active"] = e.ActiveSelf();
        j["position"] = FieldCodec<Vec3>::Write(e.LocalPosition(), write_);
        j["rotation"] = AnglesOf(e.LocalRotation());
        j["scale"] = FieldCodec<Vec3>::Write(e.LocalScale(), write_);
        if (options_.includeRuntime) {
            j["worldPosition"] = FieldCodec<Vec3>::Write(e.Position(), write_);
        }
        Json components = Json::array();
        for (const auto& s : e.Scripts()) {
            if (s->Exists()) {
                Json c = WriteScript(*s);
                if (!c.is_null()) {
                    components.push_back(std::move(c));
                }
            }
        }
        j["components"] = std::move(components);
        Json children = Json::array();
        for (Entity* c : LiveChildren(e)) {
            children.push_back(WriteEntity(*c));
        }
        j["children"] = std::move(children);
        return j;
    }

    Json WriteScript(const Script& s) const {
        const TypeInfo* info = TypeRegistry::Instance().Find(s);
        if (info == nullptr) {
            if (!options_.includeRuntime) {
                return nullptr;  // the loader could not build it again
            }
            return Json{{"type", CppTypeName(s)}, {"unregistered", true}};
        }
        Json c = Json::object();
        for (const FieldInfo& f : info->fields) {
            if ((f.flags & kRuntime) != 0 && !options_.includeRuntime) {
                continue;
            }
            c[f.name] = f.write(s, write_);
        }
        c["type"] = info->name;
        return c;
    }

    const SceneDumpOptions& options_;
    std::vector<Entity*> roots_;
    std::unordered_map<const Entity*, std::string> ids_;
    std::set<std::string> used_;
    WriteContext write_;
};

}  // namespace

Json DumpScene(const Scene& scene, const SceneDumpOptions& options) {
    Dumper dumper(scene, options);
    Json doc = Json::object();
    doc["name"] = scene.Name();
    doc["entities"] = dumper.Entities();
    return doc;
}

}  // namespace engine
