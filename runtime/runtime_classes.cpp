// The runtime's own classes: the null class and the tool's default classes.
#include "runtime/ct_default_classes.h"
#include "runtime/runtime_internal.h"

const CTClassInfo* CTNullClassInfo();

void CTInstallRuntimeClasses() {
  const CTClassInfo* null = CTNullClassInfo();
  CTInstallEntityClasses(&null, 1);
  CTInstallDefaultClasses();
}
