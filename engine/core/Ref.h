#pragma once
// A non-owning reference to an engine object (or to an interface one implements).
// It tests true only while the object exists; after the object's destruction it compares equal
// to none everywhere, while the stored address stays (lists keep such entries until pruned).
#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/core/Object.h"

namespace engine {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}           // NOLINT: none converts implicitly
    Ref(T* object) : ptr_(object) {  // NOLINT: raw engine objects convert implicitly
        if constexpr (std::is_base_of_v<Object, T>) {
            if (object) {
                token_ = object->Token();
            }
        } else {
            if (object) {
                const Object* o = dynamic_cast<const Object*>(object);
                assert(o && "Ref<T> of an interface needs an engine object behind it");
                if (o) {
                    token_ = o->Token();
                }
            }
        }
    }
    Ref(T* object, Liveness token) : ptr_(object), token_(token) {}

    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(
        const Ref<U>& other)  // NOLINT: upcasts convert implicitly
        : ptr_(other.Raw()), token_(other.Token()) {}

    // True while the object exists.
    explicit operator bool() const { return ptr_ != nullptr && token_.Alive(); }
    // The plain reference test: whether anything was ever stored, dead or alive.
    bool IsSet() const { return ptr_ != nullptr; }

    T* Get() const { return *this ? ptr_ : nullptr; }
    T* operator->() const {
        assert(*this && "dereferencing a reference to a destroyed or absent object");
        return ptr_;
    }
    T& operator*() const {
        assert(*this && "dereferencing a reference to a destroyed or absent object");
        return *ptr_;
    }

    // The stored address, whether or not the object still exists. Never dereference it unless
    // alive.
    T* Raw() const { return ptr_; }
    // Which object it is to: equal for references to the same object, dead or alive.
    Liveness Token() const { return token_; }
    void Reset() {
        ptr_ = nullptr;
        token_ = Liveness();
    }

    template <class U>
    bool operator==(const Ref<U>& other) const {
        bool a = static_cast<bool>(*this);
        bool b = static_cast<bool>(other);
        if (!a || !b) {
            return a == b;
        }
        return token_ == other.Token();
    }
    bool operator==(std::nullptr_t) const { return !static_cast<bool>(*this); }
    bool operator==(const T* other) const { return *this == Ref<T>(const_cast<T*>(other)); }

private:
    T* ptr_ = nullptr;
    Liveness token_;
};

// Checked downcast / cross-cast; none when the object is gone or of another type.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& from) {
    if (!from) {
        return Ref<T>();
    }
    T* p = dynamic_cast<T*>(from.Raw());
    if (!p) {
        return Ref<T>();
    }
    return Ref<T>(p, from.Token());
}

}  // namespace engine
