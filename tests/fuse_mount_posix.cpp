/*
 * Runs a Python FUSE server as a child process and ties its life to one object. Making that object
 * waits up to ten seconds for the image file to appear; tearing it down kills the server, reaps it
 * and detaches the mount, in that order.
 */
#include "fuse_mount.h"

#include "platform/files.h"

#include <chrono>
#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace disklens::testing {

namespace fs = std::filesystem;

std::unique_ptr<FuseMount> FuseMount::make(const fs::path& mountPoint, const std::vector<std::string>& arguments,
                                           std::string& whyNot)
{
    if (::geteuid() != 0 || !fs::exists("/dev/fuse")) {
        whyNot = "a FUSE mount needs root and /dev/fuse";
        return nullptr;
    }
    fs::create_directories(mountPoint);
    const std::string point = utf8Path(mountPoint);
    std::vector<std::string> command = {DISKLENS_PYTHON, "tests/fuse/hung_mount.py", point};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // The pointers reach into the strings of command, which must stay unchanged until the exec.
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t server = ::fork();
    if (server == 0) {
        ::execv(DISKLENS_PYTHON, argv.data());
        ::_exit(127);
    }
    // Owned from here on, so the null return below also tears the server down.
    std::unique_ptr<FuseMount> mount(new FuseMount(server, point));
    const std::string image = mount->image();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    while (!fs::exists(image, error) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(image, error)) {
        whyNot = "no FUSE mount could be made here";
        return nullptr;
    }
    return mount;
}

std::string FuseMount::image() const
{
    return mountPoint_ + "/img.vqd";
}

void FuseMount::unmount()
{
    // The destructor may follow an explicit call; by then the process is reaped and its number may
    // belong to another.
    if (std::exchange(done_, true))
        return;
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace disklens::testing
