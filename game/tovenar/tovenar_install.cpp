// Installs the game's exported classes and the registry records of its
// conditions and actions.
#include "engine/kernel/zkernel.h"
#include "game/tovenar/tovenar.h"

void TexpInstallGameExports() {
  TexpInstallGameClasses();
  // Both arrays have room for every record, because how many are actions is only known once the
  // loop has looked at each one.
  CTSimpleFunctionRecord functions[kTexpParmsCount], actions[kTexpParmsCount];
  int functionCount = 0, actionCount = 0;
  for (const CTParmsInfo* info : kTexpParmsInfos) {
    // The two leading nulls leave the handlers empty; a record binds only the name, its crc and
    // the factory here.
    CTSimpleFunctionRecord record = {nullptr, nullptr, info->nameCrc, info->factory, info->name};
    if (info->isAction)
      actions[actionCount++] = record;
    else
      functions[functionCount++] = record;
  }
  CTInstallFunctionRegistry(functions, functionCount);
  CTInstallActionRegistry(actions, actionCount);
}

int TovenarRuntimeInitialise() {
  TexpInstallGameExports();
  return CTRuntimeInitialise(kTexpClassCount);
}
