// The C++ object model of the polymorphic classes that cross the boundary: the gen containers,
// the information record, the save options and the frame's attachment.
//
// A host builds these objects, or calls into them, with its platform's C++ ABI. On Linux that is
// the compiler's own (Itanium) model and the classes are ordinary polymorphic classes. A Windows
// host is built with Microsoft's model, which MinGW-w64 g++ does not speak: there (and only there)
// the classes have no C++ virtual functions; their first member points at a virtual table laid
// out as a Microsoft compiler lays it out (microsoft_model.h), and the few operations that must
// reach a host's object through its table go through this header. A Microsoft compiler including
// these headers gets that same model natively.
//
// The vocabulary a boundary class uses:
//   class Root LORQ_BOUNDARY_ROOT(Root) { LORQ_VIRTUAL ~Root(); };
//   class Leaf : public object_model::Derived<Leaf, Root> { ~Leaf() LORQ_OVERRIDE; };
//   LORQ_MICROSOFT_CLASS(Leaf, Root, ".?AVLeaf@@")   // before the class: the name a Microsoft
//                                                     // compiler gives it, and its base (void)
// and what the filter does to an object a host made:
//   object_model::boundary_cast<T>(object)   as dynamic_cast<const T*> answers
//   object_model::destroy(object)            as delete through the virtual destructor does
// A host built with MinGW g++ derives its own classes with object_model::HostDerived<Self, Base>.
#pragma once

#if defined(_WIN32) && !defined(_MSC_VER)
#define LORQ_MICROSOFT_OBJECT_MODEL 1
#else
#define LORQ_MICROSOFT_OBJECT_MODEL 0
#endif

#if LORQ_MICROSOFT_OBJECT_MODEL

#include "interface/object_model/microsoft_model.h"

#define LORQ_VIRTUAL
#define LORQ_OVERRIDE
#define LORQ_BOUNDARY_ROOT(Self) : public ::object_model::Root<Self>
#define LORQ_MICROSOFT_CLASS(Class, BaseClass, decoratedName) \
  template <>                                                 \
  struct object_model::MicrosoftClass<Class> {                \
    using Base = BaseClass;                                   \
    static constexpr char name[] = decoratedName;             \
  };

#else

#define LORQ_VIRTUAL virtual
#define LORQ_OVERRIDE override
#define LORQ_BOUNDARY_ROOT(Self)
#define LORQ_MICROSOFT_CLASS(Class, BaseClass, decoratedName)

namespace object_model {

template <class Self, class Base>
using Derived = Base;
template <class Self, class Base>
using HostDerived = Base;

template <class T, class From>
const T* boundary_cast(const From* object) {
  return dynamic_cast<const T*>(object);
}

template <class T>
void destroy(T* object) {
  delete object;
}

}  // namespace object_model

#endif
