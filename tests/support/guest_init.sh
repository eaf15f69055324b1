#!/bin/sh
# The first process of a guest kernel (tests/support/guest_kernel.h). The
# guest's root is this machine's own, read-write: everything it writes
# outside the folder of its run ($wm_run, bound at /mnt/run), a tmpfs on
# /tmp and its disks goes to the host, so nothing else is written. The
# folders under /tmp that the run needs ($wm_keep: a build there) stay.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -t proc proc /proc
mount -t sysfs sys /sys
mkdir -p /dev/pts
mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts 2>/dev/null && ln -sf pts/ptmx /dev/ptmx 2>/dev/null
mount -t tmpfs -o mode=0755 guest /mnt
mkdir /mnt/run
mount --bind "$wm_run" /mnt/run
mkdir /mnt/host-tmp
mount --bind /tmp /mnt/host-tmp
mount -t tmpfs -o mode=1777 tmp /tmp
for keep in $(echo "$wm_keep" | tr , " "); do
  mkdir -p "$keep" && mount --bind "/mnt/host-tmp/${keep#/tmp/}" "$keep"
done
# The kernel's modules are this package's, not the host's.
mkdir -p /tmp/.modules/lib/modules
mount --bind /usr/lib/uml/modules /tmp/.modules/lib/modules
for module in $(echo "$wm_modules" | tr , " "); do modprobe -d /tmp/.modules "$module" >/dev/null 2>&1; done
WM_GUEST=1
export WM_GUEST
sh /mnt/run/command >/mnt/run/output 2>&1
echo "$?" >/mnt/run/exit
sync
halt -f
