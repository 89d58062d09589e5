// Microsoft's C++ object model for 32-bit code, built by hand for MinGW-w64 g++ (whose own model
// is Itanium's). Included through object_model.h when MinGW g++ builds for Windows.
//
// A polymorphic object starts with a pointer to its virtual table. Slot 0 is the scalar deleting
// destructor: thiscall (the object in ECX), one unsigned flags argument whose bit 0 asks for the
// memory to be freed, answering the object. The other virtual functions follow, one slot each in
// declaration order, thiscall. The word before slot 0 points at the complete object locator,
// from which the run-time type is found: the type descriptor (named like ".?AVWBMSave@glib@@")
// and the class hierarchy descriptor, listing the class and all its bases. The C run-time's
// dynamic_cast and typeid compare type descriptors by name, so the tables built here and a
// host's own tables recognise each other's classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#define LORQ_THISCALL __attribute__((thiscall))

namespace object_model {

// ---- Run-time type records, as a Microsoft compiler emits them -------------------------------

// A type descriptor is also the type_info object that typeid answers. Its first word would be
// type_info's virtual table in the host's run-time; it is left empty, as nothing reads it (the
// run-time's name(), raw_name() and comparisons read only the two fields after it).
template <size_t NameSize>
struct TypeDescriptor {
  const void* typeInfoTable;
  void* undecoratedName;  // the run-time's cache of the readable name, written on first use
  char name[NameSize];
};
// Where the name starts in a descriptor of any length.
constexpr size_t kTypeNameOffset = offsetof(TypeDescriptor<1>, name);

struct ClassHierarchyDescriptor;

// Where a base class sits in the complete object: mdisp bytes in, or, for a virtual base (pdisp
// not -1), at the offset read from the virtual base table at pdisp, entry vdisp, plus mdisp.
struct MemberDisplacement {
  int32_t mdisp;
  int32_t pdisp;
  int32_t vdisp;
};

struct BaseClassDescriptor {
  const void* typeDescriptor;
  uint32_t containedBases;  // how many bases of this class follow it in the hierarchy's list
  MemberDisplacement where;
  uint32_t attributes;
  const ClassHierarchyDescriptor* hierarchy;
};
constexpr uint32_t kHasHierarchyDescriptor = 0x40;

struct ClassHierarchyDescriptor {
  uint32_t signature;
  uint32_t attributes;  // 0: single, non-virtual inheritance
  uint32_t baseCount;   // the class itself and all its bases
  const BaseClassDescriptor* const* bases;
};

struct CompleteObjectLocator {
  uint32_t signature;
  uint32_t offset;    // of this table's subobject in the complete object
  uint32_t cdOffset;  // of the constructor displacement, for a subobject in a virtual base
  const void* typeDescriptor;
  const ClassHierarchyDescriptor* hierarchy;
};

// ---- Virtual tables -------------------------------------------------------------------------

using ScalarDeletingDestructor = void*(LORQ_THISCALL*)(void* self, unsigned flags);
constexpr unsigned kFreeMemory = 1;

// The object's table: the word its first member holds.
inline const void* tableOf(const void* object) { return *static_cast<const void* const*>(object); }

// Specialised for every boundary class by LORQ_MICROSOFT_CLASS: its base (void for a root) and
// its decorated name.
template <class T>
struct MicrosoftClass;

template <class T>
void* LORQ_THISCALL destroyAs(void* self, unsigned flags) {
  static_cast<T*>(self)->~T();
  if (flags & kFreeMemory) ::operator delete(self);
  return self;
}

template <class T>
int32_t LORQ_THISCALL findIn(const void* self, const typename T::value_type* value, typename T::compare_fn compare) {
  return static_cast<const T*>(self)->find(value, compare);
}

// The run-time type records of a boundary class, made once per module.
template <class T>
struct RuntimeType;

template <class... Classes>
struct ClassList {};

// ClassList<T, its base, that base's base, ...>: the order of a hierarchy's list.
template <class T, class Base = typename MicrosoftClass<T>::Base, class... Earlier>
struct Lineage {
  using type = typename Lineage<Base, typename MicrosoftClass<Base>::Base, Earlier..., T>::type;
};
template <class T, class... Earlier>
struct Lineage<T, void, Earlier...> {
  using type = ClassList<Earlier..., T>;
};

template <class... Classes>
constexpr uint32_t countOf(ClassList<Classes...>) {
  return sizeof...(Classes);
}

template <size_t NameSize, size_t... I>
constexpr TypeDescriptor<NameSize> describe(const char (&name)[NameSize], std::index_sequence<I...>) {
  return {nullptr, nullptr, {name[I]...}};
}

template <class T>
struct RuntimeType {
  using Classes = typename Lineage<T>::type;
  static constexpr uint32_t kCount = countOf(Classes());
  static constexpr size_t kNameSize = sizeof(MicrosoftClass<T>::name);

  struct Records {
    BaseClassDescriptor asBase;
    const BaseClassDescriptor* bases[kCount + 1];  // this class, its bases, then none
    ClassHierarchyDescriptor hierarchy;
    CompleteObjectLocator locator;
  };
  template <class... Family>
  static constexpr Records make(ClassList<Family...>) {
    return {{&type, kCount - 1, {0, -1, 0}, kHasHierarchyDescriptor, &records.hierarchy},
            {&RuntimeType<Family>::records.asBase..., nullptr},
            {0, 0, kCount, records.bases},
            {0, 0, 0, &type, &records.hierarchy}};
  }

  // Written by the host's run-time (the readable name it caches), so not constant.
  static inline TypeDescriptor<kNameSize> type =
      describe(MicrosoftClass<T>::name, std::make_index_sequence<kNameSize>());
  static const Records records;
};
template <class T>
constexpr typename RuntimeType<T>::Records RuntimeType<T>::records = RuntimeType<T>::make(Classes());

template <class T, class = void>
struct HasFind : std::false_type {};
template <class T>
struct HasFind<T, std::void_t<decltype(&T::find)>> : std::true_type {};

// The table of objects of class Self, whose run-time type is Described: the class itself, or for
// a host's own class derived from a boundary class, that boundary class.
template <class Self, class Described, bool = HasFind<Self>::value>
struct Vtable {
  struct Layout {
    const CompleteObjectLocator* locator;
    ScalarDeletingDestructor destroy;
  };
  static constexpr Layout table = {&RuntimeType<Described>::records.locator, &destroyAs<Self>};
  static constexpr const void* start = &table.destroy;
};
template <class Self, class Described>
struct Vtable<Self, Described, true> {
  using Find = int32_t(LORQ_THISCALL*)(const void* self, const typename Self::value_type* value,
                                       typename Self::compare_fn compare);
  struct Layout {
    const CompleteObjectLocator* locator;
    ScalarDeletingDestructor destroy;
    Find find;
  };
  static constexpr Layout table = {&RuntimeType<Described>::records.locator, &destroyAs<Self>, &findIn<Self>};
  static constexpr const void* start = &table.destroy;
};

// ---- The bases of boundary classes -----------------------------------------------------------

// Holds the table pointer. An object keeps its own class's table when assigned to.
class MicrosoftObject {
 protected:
  explicit MicrosoftObject(const void* table) : table_(table) {}
  MicrosoftObject(const MicrosoftObject&) = delete;
  MicrosoftObject& operator=(const MicrosoftObject&) { return *this; }
  ~MicrosoftObject() = default;
  void adopt(const void* table) { table_ = table; }

 private:
  const void* table_;
};

// A root class of the boundary: the table pointer comes first.
template <class Self>
class Root : public MicrosoftObject {
 protected:
  Root() : MicrosoftObject(Vtable<Self, Self>::start) {}
  Root(const Root&) : MicrosoftObject(Vtable<Self, Self>::start) {}
  Root& operator=(const Root&) = default;
  ~Root() = default;
};

// A class derived from a boundary class: its constructors end by storing its own table, as a C++
// constructor does.
template <class Self, class Base, class Described = Self>
class Derived : public Base {
 protected:
  Derived() { this->adopt(Vtable<Self, Described>::start); }
  template <class First, class... Rest>
  explicit Derived(First&& first, Rest&&... rest) : Base(std::forward<First>(first), std::forward<Rest>(rest)...) {
    this->adopt(Vtable<Self, Described>::start);
  }
  Derived(const Derived& other) : Base(other) { this->adopt(Vtable<Self, Described>::start); }
  Derived& operator=(const Derived&) = default;
  ~Derived() = default;
};

// A host's own class derived from a boundary class: destroyed as itself, and of its boundary
// class's run-time type for the filter and for typeid.
template <class Self, class Base>
using HostDerived = Derived<Self, Base, Base>;

// ---- What the filter does to objects a host made ---------------------------------------------

// The subobject of the object's complete object whose class has the decorated name, found as the
// C run-time's dynamic_cast finds it (the first base of that name); none when there is no such
// base, or for none.
inline const void* findSubobject(const void* object, const char* decoratedName) {
  if (object == nullptr) return nullptr;
  const auto* locator = static_cast<const CompleteObjectLocator* const*>(tableOf(object))[-1];
  const char* at = static_cast<const char*>(object);
  // The complete object: the table's subobject sits offset bytes in; a table inside a virtual
  // base also adds the displacement stored cdOffset bytes in front of that subobject.
  const char* complete = at - locator->offset;
  if (locator->cdOffset != 0) complete += *reinterpret_cast<const int32_t*>(at - locator->cdOffset);
  const ClassHierarchyDescriptor& hierarchy = *locator->hierarchy;
  for (uint32_t i = 0; i < hierarchy.baseCount; ++i) {
    const BaseClassDescriptor& base = *hierarchy.bases[i];
    if (std::strcmp(static_cast<const char*>(base.typeDescriptor) + kTypeNameOffset, decoratedName) != 0) continue;
    const char* subobject = complete;
    if (base.where.pdisp >= 0) {
      const char* virtualBaseTable = *reinterpret_cast<const char* const*>(complete + base.where.pdisp);
      subobject += base.where.pdisp + *reinterpret_cast<const int32_t*>(virtualBaseTable + base.where.vdisp);
    }
    return subobject + base.where.mdisp;
  }
  return nullptr;
}

template <class T, class From>
const T* boundary_cast(const From* object) {
  return static_cast<const T*>(findSubobject(object, MicrosoftClass<T>::name));
}

template <class T>
void destroy(T* object) {
  if (object == nullptr) return;
  static_cast<const ScalarDeletingDestructor*>(tableOf(object))[0](object, kFreeMemory);
}

}  // namespace object_model
