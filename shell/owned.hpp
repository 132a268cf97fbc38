#pragma once
// A holder for a C library object that a class keeps or hands on, where g_autoptr (locals only)
// cannot go: the release function is part of the type, so the object is let go exactly once and
// the right way, on every path out. Locals use g_autoptr/g_autofree where the library defines them.

#include <glib-object.h>

#include <memory>

namespace wisps::shell {

template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* object) const {
    Release(object);
  }
};

// Owns one reference to (or the allocation of) a T, let go through Release: GObject's by default,
// e.g. Owned<cairo_surface_t, cairo_surface_destroy> for others.
template <class T, auto Release = g_object_unref>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// A reference of one's own to a GObject someone else owns.
template <class T>
Owned<T> add_ref(T* object) {
  return Owned<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace wisps::shell
