/*
 * Defines the fifteen exported identifier constants with C linkage, so a host can look each one up
 * by its plain name. Each one takes its value from the orbo_id constant of the same suffix. As a
 * result, the exported bytes match the ones that hosts and tests compare with orbo_same_id.
 */
#include "orbo_iids.h"

extern "C" {
const _GUID IID_IUnknown = orbo_id::kIUnknown;
const _GUID IID_IMalloc = orbo_id::kIMalloc;
const _GUID IID_IOrboCommonClassFactory = orbo_id::kIOrboCommonClassFactory;
const _GUID IID_IOrboStatistics = orbo_id::kIOrboStatistics;
const _GUID IID_IOrboRegistryID = orbo_id::kIOrboRegistryID;
const _GUID IID_IOrboServerFork = orbo_id::kIOrboServerFork;
const _GUID IID_IOrboPlugin = orbo_id::kIOrboPlugin;
const _GUID IID_IOrboPluginEnumerator = orbo_id::kIOrboPluginEnumerator;
const _GUID IID_IOrboPluginGroupEnumerator = orbo_id::kIOrboPluginGroupEnumerator;
const _GUID IID_IOrboBuffer = orbo_id::kIOrboBuffer;
const _GUID IID_IOrboPacket = orbo_id::kIOrboPacket;
const _GUID IID_IOrboValues = orbo_id::kIOrboValues;
const _GUID IID_IOrboPPVDatabase = orbo_id::kIOrboPPVDatabase;
const _GUID IID_IOrboSimpleFileSystem = orbo_id::kIOrboSimpleFileSystem;
const _GUID IID_IOrboSimpleInformationControl = orbo_id::kIOrboSimpleInformationControl;
}
