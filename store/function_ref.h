// A non-owning reference to a callable, so that passing one allocates
// nothing.  The callable must outlive the reference.
//
// The one callback style of the store and the faces on it (the C API, the
// library's profile access): every callback they take is called only
// while the call that took it runs and is never kept, so a reference
// fits, costs no allocation on the paths every read and write takes, and
// cannot fail.  A callback that had to be kept would be a std::function.
#pragma once

#include <type_traits>
#include <utility>

namespace store {

template <typename Signature>
class FunctionRef;
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;  // refers to nothing: test it before calling

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& f)  // NOLINT(google-explicit-constructor)
        : object_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          }) {}

    explicit operator bool() const { return call_ != nullptr; }
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

}  // namespace store
