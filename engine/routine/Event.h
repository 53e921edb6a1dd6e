#pragma once
// Multicast callback lists. Each registration is a callback bound to one object: a member
// function of that object. Add appends; Remove with the same object and callback takes out the
// last equal registration (nothing when there is none); a raise calls the registrations present
// when it began, in order, so listeners added or removed meanwhile count from the next raise on.
// A registration whose object has been destroyed is skipped by raises.
#include <cstring>
#include <functional>
#include <memory>
#include <typeindex>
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
    }
    template <class T>
    void Remove(T* object, R (T::*method)(Args...)) {
        Registration probe = Make(object, method);
        for (size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].Matches(probe)) {
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }

    // Calls every registration present now, in order.
    void Raise(Args... args) const {
        if (entries_.empty()) {
            return;
        }
        std::vector<Registration> snapshot = entries_;
        for (const Registration& r : snapshot) {
            if (r.TargetAlive()) {
                r.call(args...);
            }
        }
    }

    bool Empty() const { return entries_.empty(); }
    size_t Count() const { return entries_.size(); }
    const std::vector<Registration>& Registrations() const { return entries_; }
    void Clear() { entries_.clear(); }

    // The objects the registrations are bound to, in order (for lists of callbacks that stand for
    // their objects, like a registry of leaders).
    template <class T>
    std::vector<T*> Targets() const {
        std::vector<T*> out;
        out.reserve(entries_.size());
        for (const Registration& r : entries_) {
            out.push_back(static_cast<T*>(const_cast<void*>(r.target)));
        }
        return out;
    }

    // The same as references that test as none once their object is gone.
    template <class T>
    std::vector<Ref<T>> TargetRefs() const {
        std::vector<Ref<T>> out;
        out.reserve(entries_.size());
        for (const Registration& r : entries_) {
            out.emplace_back(static_cast<T*>(const_cast<void*>(r.target)), r.liveness);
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

    std::vector<Registration> entries_;
};

template <class... Args>
using Event = Delegate<void(Args...)>;

}  // namespace engine
