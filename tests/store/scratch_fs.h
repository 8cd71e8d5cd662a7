// A file system made for one test: an ext4 image in the test's scratch
// directory, loop-mounted with the options the test asks for.  Needs root
// and loop devices; a test skips when either is missing.  The mount is
// made in a mount namespace of the test process's own, so that it goes
// away with the process whatever happens to the test.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "store/store_dir.h"

class ScratchFs : public StoreDir {
protected:
    // Mounts a fresh image of `megabytes` at Path("mnt"); false (with the
    // reason in `why_not_`) where this machine cannot.
    bool MountImage(const std::string& options, int megabytes = 32) {
        if (geteuid() != 0) return NotHere("needs root to mount an image");
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return NotHere("no mount namespace of its own for the test");
        image_ = Path("disk.img");
        mount_ = Path("mnt");
        if (!Sh("truncate -s " + std::to_string(megabytes) + "M " + image_ + " && mkfs.ext4 -q -F " + image_ +
                " && mkdir " + mount_))
            return NotHere("mkfs.ext4 failed (package e2fsprogs)");
        if (!Sh("mount -o loop," + options + " " + image_ + " " + mount_))
            return NotHere("this machine cannot loop-mount an image");
        mounted_ = true;
        return true;
    }
    void TearDown() override {
        if (mounted_) Sh("umount " + mount_);
        StoreDir::TearDown();
    }
    static bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    bool NotHere(const std::string& why) {
        why_not_ = why;
        return false;
    }

    std::string image_, mount_, why_not_;
    bool mounted_ = false;
};
