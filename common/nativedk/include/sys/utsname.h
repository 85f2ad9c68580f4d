/* The system name record that the user control device fills for uname. */
#ifndef NDK_SYS_UTSNAME_H
#define NDK_SYS_UTSNAME_H

#include <stddef.h>
#include <stdint.h>

#include "../../../inc_pub/ndk_decls.h"

NDK_BEGIN_DECLS

struct utsname {
  /* The device writes by position: adding, removing or resizing a member shifts all those after
     it, and readers would then pick up the wrong bytes. */
  char sysname[32];
  char nodename[32];
  char release[8];
  char version[8];
  char machine[8];
  /* Differs from version only in case: that one is eight bytes of text at offset 72, this one a
     32-bit number at 88. */
  uint32_t Version;
  char BuildUserName[16];
  char BuildDate[12];
  char BuildTime[12];
  char DeviceString[64];
  /* The arrays before this word have lengths that are multiples of 4, so it falls on 196 without
     padding: 132 + 64 = 196. */
  uint32_t HardwareID;
  uint32_t OSVersion;
  uint32_t FatFSVersion;
  uint32_t RadioCodeLinked;
  uint32_t AppLinkVersion;
  /* Five 32-bit words from 196 end at 216, where this text begins. */
  char PackageVersionString[32];
  uint32_t DebugSetting;
};

NDK_STATIC_ASSERT(offsetof(struct utsname, nodename) == 32, "utsname.nodename");
NDK_STATIC_ASSERT(offsetof(struct utsname, release) == 64, "utsname.release");
NDK_STATIC_ASSERT(offsetof(struct utsname, version) == 72, "utsname.version");
NDK_STATIC_ASSERT(offsetof(struct utsname, machine) == 80, "utsname.machine");
NDK_STATIC_ASSERT(offsetof(struct utsname, Version) == 88, "utsname.Version");
NDK_STATIC_ASSERT(offsetof(struct utsname, BuildUserName) == 92, "utsname.BuildUserName");
NDK_STATIC_ASSERT(offsetof(struct utsname, BuildDate) == 108, "utsname.BuildDate");
NDK_STATIC_ASSERT(offsetof(struct utsname, BuildTime) == 120, "utsname.BuildTime");
NDK_STATIC_ASSERT(offsetof(struct utsname, DeviceString) == 132, "utsname.DeviceString");
NDK_STATIC_ASSERT(offsetof(struct utsname, HardwareID) == 196, "utsname.HardwareID");
NDK_STATIC_ASSERT(offsetof(struct utsname, OSVersion) == 200, "utsname.OSVersion");
NDK_STATIC_ASSERT(offsetof(struct utsname, FatFSVersion) == 204, "utsname.FatFSVersion");
NDK_STATIC_ASSERT(offsetof(struct utsname, RadioCodeLinked) == 208, "utsname.RadioCodeLinked");
NDK_STATIC_ASSERT(offsetof(struct utsname, AppLinkVersion) == 212, "utsname.AppLinkVersion");
NDK_STATIC_ASSERT(offsetof(struct utsname, PackageVersionString) == 216, "utsname.PackageVersionString");
NDK_STATIC_ASSERT(offsetof(struct utsname, DebugSetting) == 248, "utsname.DebugSetting");
/* The last word starts at 248 and ends at 252, already a multiple of 4, so no tail padding is
   added. */
NDK_STATIC_ASSERT(sizeof(struct utsname) == 252, "utsname is 252 bytes");

NDK_END_DECLS

#endif
