// A process-wide object that a child of fork() gets anew, empty: another
// thread of the parent may have held one of its locks at the fork, and no
// thread of the child would ever give it back.
#pragma once

#include <pthread.h>

namespace store {

// The one T of the process (of this child of fork(): made anew at the
// fork).  Never destroyed, so that calls from static destructors and
// frees at exit still find it.  Make it while the library loads, before
// any of its threads runs (a namespace-scope `(ForkFresh<T>(), true)`):
// a fork() while another thread is still making it would leave the child
// waiting for ever on the half-made static.  A T that holds descriptors
// the child must not use gives them up in `LeftInChild()`, called on the
// parent's object in the child once the new one is made.
template <typename T>
T& ForkFresh() {
    static T* one = [] {
        ::pthread_atfork(nullptr, nullptr, [] {
            T* left = one;
            one = new T;
            if constexpr (requires { left->LeftInChild(); }) left->LeftInChild();
        });
        return new T;
    }();
    return *one;
}

}  // namespace store
