// A FUSE mount of the tests' own file system (tests/fuse/hung_mount.py):
// one regular file, img.vqd, whose reads hang, or fail past an offset.
// Only root can make one, and only where the kernel has /dev/fuse.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace disklens::testing {

class FuseMount {
public:
    // The server's arguments after the mount point: SIZE [CONTENT FAILING_FROM].
    // Null, with `whyNot` set, where no mount can be made.
    static std::unique_ptr<FuseMount> make(const std::filesystem::path& mountPoint,
                                           const std::vector<std::string>& arguments, std::string& whyNot);
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;
    ~FuseMount() { unmount(); }

    std::string image() const;
    // Killing the server ends the connection, and every read on it fails.
    void unmount();

private:
    FuseMount(int server, std::string mountPoint) : server_(server), mountPoint_(std::move(mountPoint)) {}

    int server_;
    std::string mountPoint_;
    bool done_ = false;
};

}  // namespace disklens::testing
