// The fifteen interface identifiers every page plug-in exports, C linkage, plain names.
// Their values are the orbo_id constants of orbo_guid.h.
#ifndef FSPLUGINS_ORBO_IIDS_H
#define FSPLUGINS_ORBO_IIDS_H

#include "orbo_guid.h"

// Marks the few symbols a plug-in makes visible to its host; everything else is hidden.
#define ORBO_EXPORT __attribute__((visibility("default")))

extern "C" {
ORBO_EXPORT extern const _GUID IID_IUnknown;
ORBO_EXPORT extern const _GUID IID_IMalloc;
ORBO_EXPORT extern const _GUID IID_IOrboCommonClassFactory;
ORBO_EXPORT extern const _GUID IID_IOrboStatistics;
ORBO_EXPORT extern const _GUID IID_IOrboRegistryID;
ORBO_EXPORT extern const _GUID IID_IOrboServerFork;
ORBO_EXPORT extern const _GUID IID_IOrboPlugin;
ORBO_EXPORT extern const _GUID IID_IOrboPluginEnumerator;
ORBO_EXPORT extern const _GUID IID_IOrboPluginGroupEnumerator;
ORBO_EXPORT extern const _GUID IID_IOrboBuffer;
ORBO_EXPORT extern const _GUID IID_IOrboPacket;
ORBO_EXPORT extern const _GUID IID_IOrboValues;
ORBO_EXPORT extern const _GUID IID_IOrboPPVDatabase;
ORBO_EXPORT extern const _GUID IID_IOrboSimpleFileSystem;
ORBO_EXPORT extern const _GUID IID_IOrboSimpleInformationControl;
}

#endif
