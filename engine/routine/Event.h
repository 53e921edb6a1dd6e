#pragma once
// Multicast callback lists. Each registration is a callback bound to one object: a member
// function of that object. Add appends; Remove with the same object and callback takes out the
// last equal registration (nothing when there is none); a raise calls the registrations present
// when it began, in order, so listeners added or removed meanwhile count from the next raise on.
// A registration whose object has been destroyed is skipped by raises.
//
// A list may hold thousands (every character listens for a leader's death), and characters
// come and go all match long: once a list is long, its registrations are indexed by their
// object, and a removal only marks its registration taken out; the marked ones are closed up
// once they are half of the list.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    struct Registration {
        const void* target = nullptr;  // the bound object
        Liveness liveness;             // its engine-object token, when it is one
        bool bound = false;            // whether it is one
        std::type_index methodType = typeid(void);
        unsigned char methodBytes[2 * sizeof(void*)] = {};
        std::function<R(Args...)> call;

        bool Matches(const Registration& o) const {
            return target == o.target && methodType == o.methodType &&
                   std::memcmp(methodBytes, o.methodBytes, sizeof(methodBytes)) == 0;
        }
        bool TargetAlive() const { return !bound || liveness.Alive(); }
    };

    template <class T>
    void Add(T* object, R (T::*method)(Args...)) {
        entries_.push_back(Make(object, method));
        removed_.push_back(0);
        if (indexed_) {
            byTarget_[object].push_back(static_cast<uint32_t>(entries_.size() - 1));
        } else if (entries_.size() >= kIndexFrom) {
            Reindex();
        }
    }
    template <class T>
    void Remove(T* object, R (T::*method)(Args...)) {
        const Registration probe = Make(object, method);
        if (!indexed_) {
            for (size_t i = entries_.size(); i-- > 0;) {
                if (entries_[i].Matches(probe)) {
                    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                    removed_.erase(removed_.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
            }
            return;
        }
        auto it = byTarget_.find(probe.target);
        if (it == byTarget_.end()) {
            return;
        }
        std::vector<uint32_t>& places = it->second;
        for (size_t k = places.size(); k-- > 0;) {
            const uint32_t i = places[k];
            if (entries_[i].Matches(probe)) {
                removed_[i] = 1;
                ++removedCount_;
                places.erase(places.begin() + static_cast<std::ptrdiff_t>(k));
                if (places.empty()) {
                    byTarget_.erase(it);
                }
                if (2 * removedCount_ >= entries_.size()) {
                    CloseUp();
                }
                return;
            }
        }
    }

    // Calls every registration present now, in order.
    void Raise(Args... args) const {
        if (Empty()) {
            return;
        }
        const std::vector<Registration> snapshot = Registrations();
        for (const Registration& r : snapshot) {
            if (r.TargetAlive()) {
                r.call(args...);
            }
        }
    }

    bool Empty() const { return entries_.size() == removedCount_; }
    size_t Count() const { return entries_.size() - removedCount_; }
    // The registrations, in order.
    std::vector<Registration> Registrations() const {
        std::vector<Registration> out;
        out.reserve(Count());
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (removed_[i] == 0) {
                out.push_back(entries_[i]);
            }
        }
        return out;
    }
    void Clear() {
        entries_.clear();
        removed_.clear();
        removedCount_ = 0;
        byTarget_.clear();
        indexed_ = false;
    }

    // The objects the registrations are bound to, in order (for lists of callbacks that stand for
    // their objects, like a registry of leaders).
    template <class T>
    std::vector<T*> Targets() const {
        std::vector<T*> out;
        out.reserve(Count());
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (removed_[i] == 0) {
                out.push_back(static_cast<T*>(const_cast<void*>(entries_[i].target)));
            }
        }
        return out;
    }

    // The same as references that test as none once their object is gone.
    template <class T>
    std::vector<Ref<T>> TargetRefs() const {
        std::vector<Ref<T>> out;
        out.reserve(Count());
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (removed_[i] == 0) {
                out.emplace_back(static_cast<T*>(const_cast<void*>(entries_[i].target)),
                                 entries_[i].liveness);
            }
        }
        return out;
    }

private:
    template <class T>
    static Registration Make(T* object, R (T::*method)(Args...)) {
        static_assert(sizeof(method) <= sizeof(Registration::methodBytes),
                      "member function pointer too large");
        Registration r;
        r.target = object;
        if constexpr (std::is_base_of_v<Object, T>) {
            r.liveness = object->Token();
            r.bound = true;
        }
        r.methodType = std::type_index(typeid(method));
        std::memcpy(r.methodBytes, &method, sizeof(method));
        r.call = [object, method](Args... a) -> R { return (object->*method)(a...); };
        return r;
    }

    // Drops the registrations taken out, and indexes the rest again.
    void CloseUp() {
        size_t w = 0;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (removed_[i] == 0) {
                if (w != i) {
                    entries_[w] = std::move(entries_[i]);
                }
                ++w;
            }
        }
        entries_.resize(w);
        removed_.assign(w, 0);
        removedCount_ = 0;
        Reindex();
    }
    // Indexes a list without registrations taken out, when it is long.
    void Reindex() {
        byTarget_.clear();
        indexed_ = entries_.size() >= kIndexFrom;
        if (!indexed_) {
            return;  // short: searched from the back
        }
        for (size_t i = 0; i < entries_.size(); ++i) {
            byTarget_[entries_[i].target].push_back(static_cast<uint32_t>(i));
        }
    }

    // A list this long is indexed.
    static constexpr size_t kIndexFrom = 32;
    std::vector<Registration> entries_;
    bool indexed_ = false;
    // Per entry, 1 once it has been taken out (only while the list is indexed).
    std::vector<uint8_t> removed_;
    size_t removedCount_ = 0;
    // While indexed: per object, the places of its registrations in entries_, ascending.
    std::unordered_map<const void*, std::vector<uint32_t>> byTarget_;
};

template <class... Args>
using Event = Delegate<void(Args...)>;

}  // namespace engine
