// Registers the engine's own components with the loader.
#include "engine/anim/Animator.h"
#include "engine/anim/Material.h"
#include "engine/anim/MeshRenderer.h"
#include "engine/anim/ParticleEffect.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/assets/AssetStore.h"
#include "engine/core/JsonParse.h"
#include "engine/core/Log.h"
#include "engine/core/Quote.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Joystick.h"
#include "engine/ui/Label.h"
#include "engine/ui/OffscreenIndicator.h"
#include "engine/ui/Panel.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichLabel.h"
#include "engine/ui/RotationConstraint.h"
#include "engine/ui/SimpleAnimation.h"

namespace engine {

// Makes the physics and animation components known by name, then calls RegisterUiTypes for the
// rest. The strings are the file format: the scene loader looks up component types and field keys
// by them and refuses unknown ones, and a scene dump writes the same names. Renaming a string
// therefore breaks existing scene files, while renaming only the C++ member does not.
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
    RegisterUiTypes();
}

// Besides the UI components this covers the mesh renderers, particle effects and simple animation,
// and it installs the function that buttons use to call their targets. It writes to the same
// registry instance as RegisterEngineTypes.
void RegisterUiTypes() {
    TypeRegistry& r = TypeRegistry::Instance();
    RegisterEnum<MeshKind>(MeshKindNames());
    RegisterRecord<SimpleAnimationClip>("SimpleAnimationClip")
        .Field("name", &SimpleAnimationClip::name)
        .Field("duration", &SimpleAnimationClip::duration, kNonNegative)
        .Field("loop", &SimpleAnimationClip::loop);
    RegisterRecord<ConstraintSource>("ConstraintSource")
        .Field("source", &ConstraintSource::source)
        .Field("weight", &ConstraintSource::weight, kNonNegative);

    r.Register<Canvas>("Canvas")
        .Field("referenceWidth", &Canvas::referenceWidth, kNonNegative)
        .Field("referenceHeight", &Canvas::referenceHeight, kNonNegative);
    r.Register<RectTransform>("RectTransform")
        .Field("size", &RectTransform::size)
        .Field("pivot", &RectTransform::pivot);
    r.Register<Panel>("Panel").Field("color", &Panel::color);
    r.Register<Label>("Label")
        .Field("text", &Label::text)
        .Field("color", &Label::color)
        .Field("fontSize", &Label::fontSize, kNonNegative)
        .Field("alignment", &Label::alignment);
    r.Register<RichLabel>("RichLabel")
        .Field("text", &RichLabel::text)
        .Field("color", &RichLabel::color)
        .Field("fontSize", &RichLabel::fontSize, kNonNegative)
        .Field("alignment", &RichLabel::alignment);
    r.Register<Image>("Image").Field("sprite", &Image::sprite).Field("color", &Image::color);
    // The target type and method are kept as plain names and looked up when the invoker below
    // runs, so they must match strings registered with Register and Method.
    r.Register<Button>("Button")
        .Field("targetType", &Button::targetType)
        .Field("method", &Button::method)
        .Field("target", &Button::target)
        .Field("interactable", &Button::interactable);
    r.Register<Joystick>("Joystick")
        .Field("deadZone", &Joystick::deadZone, kNonNegative)
        .Field("snapX", &Joystick::snapX)
        .Field("snapY", &Joystick::snapY)
        .Field("axisOptions", &Joystick::axisOptions);
    // Registering Stop as a method makes it callable by name: a button with targetType
    // "SimpleAnimation" and method "Stop" reaches it through the invoker below.
    r.Register<SimpleAnimation>("SimpleAnimation")
        .Field("clip", &SimpleAnimation::clip)
        .Field("clips", &SimpleAnimation::clips)
        .Field("playOnActivate", &SimpleAnimation::playOnActivate)
        .Method("Stop", &SimpleAnimation::Stop);
    r.Register<RotationConstraint>("RotationConstraint")
        .Field("sources", &RotationConstraint::sources)
        .Field("constraintActive", &RotationConstraint::constraintActive);
    r.Register<OffscreenIndicator>("OffscreenIndicator")
        .Field("color", &OffscreenIndicator::color)
        .Field("showOffScreen", &OffscreenIndicator::showOffScreen);
    r.Register<MeshRenderer>("MeshRenderer")
        .Field("mesh", &MeshRenderer::mesh)
        .Field("material", &MeshRenderer::material);
    // Adds no fields of its own; it builds on the MeshRenderer registration just above.
    r.Register<SkinnedMeshRenderer>("SkinnedMeshRenderer").Base<MeshRenderer>();
    r.Register<ParticleEffect>("ParticleEffect")
        .Field("duration", &ParticleEffect::duration, kNonNegative)
        .Field("color", &ParticleEffect::color)
        .Field("burstCount", &ParticleEffect::burstCount, kNonNegative)
        .Field("playOnActivate", &ParticleEffect::playOnActivate);

    // Buttons call bound methods through the registry.
    Button::SetInvoker([](Button& b) {
        // The type name must be registered even when the button has an explicit target; otherwise
        // the press reports false and nothing is called.
        const TypeInfo* info = TypeRegistry::Instance().Find(b.targetType);
        if (info == nullptr) {
            return false;
        }
        Script* target = nullptr;
        // A target that was set but no longer exists gives null and does not fall back to the
        // scene search, so the button cannot end up acting on some other entity's script. Only a
        // button with no target set searches its scene, and then for a script of exactly the named
        // type.
        if (b.target.IsSet()) {
            target = b.target ? detail::FindComponentByName(*b.target, b.targetType) : nullptr;
        } else {
            target = b.GetScene().FindScriptOfExactType(info->type);
        }
        // False covers both a target that was not found and an Invoke that did not succeed.
        return target != nullptr && TypeRegistry::Instance().Invoke(*target, b.method);
    });
}

// Teaches the asset store to parse materials and animator controllers. Each parser gets the file's
// path and text and returns a new object, or a null pointer with the reason in err.
void RegisterEngineAssetKinds(AssetStore& assets) {
    // materials/NAME.json: {"color": [r, g, b, a]}
    assets.RegisterKind<Material>(
        "materials", ".json",
        [](const std::string& path, const std::string& content, std::string& err) {
            Json j;
            if (!ParseJson(content, j, err)) {
                return std::unique_ptr<Material>();
            }
            auto m = std::make_unique<Material>();
            // Keeps what follows the last slash, so "materials/red" gives "red". Without a slash,
            // rfind returns npos, adding 1 wraps to 0 and the whole path is kept.
            m->name = path.substr(path.rfind('/') + 1);
            // The field codec reports errors through a load context, so a local one is made for
            // this file. There is no id map, as a material has no entities to refer to.
            LoadContext lc;
            lc.file = path;
            ReadContext c{lc, "", nullptr};
            if (!j.is_object()) {
                err = "expected a JSON object {\"color\": [r, g, b, a]}";
                return std::unique_ptr<Material>();
            }
            // Unknown keys are refused so that a misspelt "colour" is reported instead of silently
            // leaving the default color.
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (it.key() != "color") {
                    err = "/" + Excerpt(it.key()) + ": unknown key " + Quote(it.key());
                    return std::unique_ptr<Material>();
                }
            }
            // The color is optional: an empty object is a valid material that keeps the color
            // Material starts with.
            if (j.contains("color") &&
                !FieldCodec<Color>::Read(j["color"], m->color, c.At("color"))) {
                // The codec wrote its failure into the local context, which ends with this call,
                // so path and reason are copied out to the caller's err.
                err = lc.errorPath + ": " + lc.errorReason;
                return std::unique_ptr<Material>();
            }
            return m;
        });
    assets.RegisterKind<AnimatorController>(
        "anim", ".json", [](const std::string& path, const std::string& content, std::string& err) {
            Json j;
            if (!ParseJson(content, j, err)) {
                return std::unique_ptr<AnimatorController>();
            }
            std::optional<AnimatorController> c = AnimatorController::Parse(j, err);
            if (!c) {
                return std::unique_ptr<AnimatorController>();
            }
            // Unlike a material, a controller is named by its full path.
            c->SetName(path);
            // Parse returns the controller by value, so it is moved into a heap object for the
            // store to own.
            return std::make_unique<AnimatorController>(std::move(*c));
        });
}

}  // namespace engine
