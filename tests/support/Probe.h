/*
 * Every hook override goes through one private method that appends to a journal held outside the
 * probe, so probes sharing a journal leave their lines interleaved in the order their hooks ran.
 */
#pragma once
// A script that writes "name:hook" into a shared journal at every hook, so tests can compare
// the whole order of a lifecycle at once.
#include <string>
#include <vector>

#include "engine/core/Entity.h"
#include "engine/core/Script.h"
#include "engine/physics/Collider.h"

namespace testing_support {

struct Journal {
    std::vector<std::string> lines;
    void Add(const std::string& s) { lines.push_back(s); }
    void Clear() { lines.clear(); }
};

class Probe : public engine::Script {
public:
    // Only the journal's address is kept, so the journal must outlive the probe's last hook,
    // onRemoved included. With `frames` left false the three per-step hooks stay silent, and the
    // journal's length does not depend on how many frames ran.
    Probe(Journal& journal, std::string name, bool frames = false)
        : journal_(&journal), name_(std::move(name)), frames_(frames) {}

    void onCreate() override { Note("onCreate"); }
    void onActivate() override { Note("onActivate"); }
    void onBegin() override { Note("onBegin"); }
    void onPhysicsStep() override {
        if (frames_) {
            Note("onPhysicsStep");
        }
    }
    void onFrame() override {
        if (frames_) {
            Note("onFrame");
        }
    }
    void onLateFrame() override {
        if (frames_) {
            Note("onLateFrame");
        }
    }
    void onDeactivate() override { Note("onDeactivate"); }
    void onRemoved() override { Note("onRemoved"); }
    // The name after the verb is the other collider's entity: probe "A" entered by entity "B" logs
    // "A:enter B".
    void onVolumeEnter(engine::Collider& other) override {
        Note("enter " + other.GetEntity().Name());
    }
    void onVolumeExit(engine::Collider& other) override {
        Note("exit " + other.GetEntity().Name());
    }
    void onContact(engine::Collider& other) override {
        Note("contact " + other.GetEntity().Name());
    }

    const std::string& ProbeName() const { return name_; }

private:
    void Note(const std::string& hook) { journal_->Add(name_ + ":" + hook); }
    Journal* journal_;
    std::string name_;
    bool frames_;
};

}  // namespace testing_support
