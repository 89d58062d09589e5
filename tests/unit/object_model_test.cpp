// The two things the filter does to polymorphic objects a host made, in the platform's object
// model: tell the save options' class as dynamic_cast would, and destroy an attachment through its
// virtual destructor. The same expectations hold for the Linux build (the compiler's own model) and
// for lorq.dll (Microsoft's model, interface/object_model); the Microsoft-ABI host of the Windows
// suite checks the tables themselves against a Microsoft compiler's.
#include <gtest/gtest.h>

#include "interface/image_frame.h"
#include "interface/save_options.h"

namespace {

using object_model::boundary_cast;

// Host classes derived from boundary classes, as a host built with the filter's own compiler
// writes them.
class DialogWbmpSave : public object_model::HostDerived<DialogWbmpSave, glib::WBMSave> {
 public:
  int dialogId = 3;
};

struct CountingAttachment : object_model::HostDerived<CountingAttachment, FrameAttachment> {
  explicit CountingAttachment(int* destroyedCount) : destroyed(destroyedCount) {}
  ~CountingAttachment() LORQ_OVERRIDE { ++*destroyed; }
  int* destroyed;
};

TEST(ObjectModel, SaveOptionsAreOfTheirClassAndOfItsBases) {
  const glib::WBMSave wbmp;
  const glib::OTASave otb;
  const glib::ImageSave plain;
  const DialogWbmpSave dialog;
  struct Case {
    const char* name;
    const glib::ImageSave* options;
    bool isWbmp, isOtb;
  } const cases[] = {
      {"WBMSave", &wbmp, true, false},
      {"OTASave", &otb, false, true},
      {"ImageSave alone", &plain, false, false},
      {"a host class derived from WBMSave", &dialog, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(boundary_cast<glib::WBMSave>(c.options) != nullptr, c.isWbmp) << c.name;
    EXPECT_EQ(boundary_cast<glib::OTASave>(c.options) != nullptr, c.isOtb) << c.name;
    EXPECT_EQ(boundary_cast<glib::ImageSave>(c.options), c.options) << c.name;
  }
  EXPECT_EQ(boundary_cast<glib::WBMSave>(static_cast<const glib::ImageSave*>(&wbmp)), &wbmp);
  EXPECT_EQ(boundary_cast<glib::WBMSave>(static_cast<const glib::ImageSave*>(nullptr)), nullptr);
}

TEST(ObjectModel, ACopyIsOfTheClassItIsMadeAsAndAssignmentKeepsTheClass) {
  glib::WBMSave wbmp;
  wbmp.dither = 0;
  wbmp.treeDepth = 6;
  const glib::WBMSave copy(wbmp);
  EXPECT_NE(boundary_cast<glib::WBMSave>(&copy), nullptr);
  EXPECT_EQ(copy.treeDepth, 6);
  const glib::ImageSave sliced(wbmp);
  EXPECT_EQ(boundary_cast<glib::WBMSave>(&sliced), nullptr) << "a copy made as an ImageSave is one";
  EXPECT_EQ(sliced.dither, 0);
  glib::OTASave assigned;
  static_cast<glib::ImageSave&>(assigned) = wbmp;
  EXPECT_NE(boundary_cast<glib::OTASave>(&assigned), nullptr) << "assignment copies fields, not the class";
  EXPECT_EQ(assigned.treeDepth, 6);
}

TEST(ObjectModel, DestroyRunsTheHostClassesDestructorOnce) {
  int destroyed = 0;
  FrameAttachment* attachment = new CountingAttachment(&destroyed);
  object_model::destroy(attachment);
  EXPECT_EQ(destroyed, 1);
  object_model::destroy(static_cast<FrameAttachment*>(nullptr));
}

}  // namespace
