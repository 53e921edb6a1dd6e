// Registers the engine's own components with the loader.
#include "engine/anim/Animator.h"
#include "engine/assets/AssetStore.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/TypeRegistry.h"

namespace engine {

void RegisterEngineTypes() {
    TypeRegistry& r = TypeRegistry::Instance();
    r.Register<RigidBody>("RigidBody")
        .Field("isKinematic", &RigidBody::isKinematic)
        .Field("useGravity", &RigidBody::useGravity)
        .Field("freezeRotation", &RigidBody::freezeRotation)
        .Field("mass", &RigidBody::mass, kNonNegative)
        .Field("velocity", &RigidBody::velocity);
    r.Register<SphereCollider>("SphereCollider")
        .Field("center", &SphereCollider::center)
        .Field("isTrigger", &SphereCollider::isTrigger)
        .Field("radius", &SphereCollider::radius, kNonNegative);
    r.Register<BoxCollider>("BoxCollider")
        .Field("center", &BoxCollider::center)
        .Field("isTrigger", &BoxCollider::isTrigger)
        .Field("size", &BoxCollider::size);
    r.Register<Animator>("Animator").Field("controller", &Animator::controller);
}

void RegisterEngineAssetKinds(AssetStore& assets) {
    assets.RegisterKind<AnimatorController>(
        "anim", ".json", [](const std::string& path, const std::string& content, std::string& err) {
            Json j = Json::parse(content, nullptr, false);
            if (j.is_discarded()) {
                err = "not valid JSON";
                return std::unique_ptr<AnimatorController>();
            }
            std::optional<AnimatorController> c = AnimatorController::Parse(j, err);
            if (!c) {
                return std::unique_ptr<AnimatorController>();
            }
            c->SetName(path);
            return std::make_unique<AnimatorController>(std::move(*c));
        });
}

}  // namespace engine
