// The host state's one reset: whatever a run changed in the floor is back
// at its start, part by part, and nothing gathered is written by it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "host/dos_file.hpp"
#include "host/drives.hpp"
#include "host/host_state.hpp"
#include "host/keyboard.hpp"
#include "host/keys.hpp"
#include "host/line_ends.hpp"
#include "host/redraw.hpp"
#include "host/write_behind.hpp"

namespace splarn::host {
namespace {

TEST(HostState, TheResetPutsEveryPartARunChangesBackAtItsStart) {
  char dir[] = "/tmp/splarn-host-state-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/P1.TXT";

  // Every part changed through the floor's own operations.
  raise_requests(state.watcher, watch_key(keys::ctrl_c, false));
  raise_requests(state.watcher, watch_key(keys::ctrl_p, false));
  raise_requests(state.watcher, watch_key(keys::ctrl_s, false));
  state.watcher.paused.store(true);
  state.watcher.terminate_signal.store(15);
  state.watcher.terminate_request.store(true);
  request_redraw();
  set_line_ends(LineEnds::lf);
  init_drives_from_environment({{"SPLARN_DRIVE_D", dir}, {"SPLARN_CURRENT_DRIVE", "D"}});
  ASSERT_EQ(change_directory("D:\\"), DosError::none);
  (void)dos_error_from_errno(ENOENT);
  enable_write_behind(true);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(512, 'x');
  GatherFailure failure;
  ASSERT_TRUE(gather_block(fd, block.data(), block.size(), 7, failure));
  UnsavedLines unsaved;
  keep_unsaved(unsaved);
  ASSERT_TRUE(gather_pending() && redraw_pending() && linux_line_ends() && last_host_errno() == ENOENT);

  reset_host_state();

  const RaisedRequests raised = take_raised(state.watcher);
  EXPECT_FALSE(raised.brk || raised.pause || raised.echo);
  EXPECT_FALSE(state.watcher.paused.load() || state.watcher.terminate_request.load() ||
               state.watcher.request_waiting.load() || state.watcher.reader_failed.load());
  EXPECT_EQ(state.watcher.terminate_signal.load(), 0);
  EXPECT_FALSE(redraw_pending());
  EXPECT_FALSE(take_redraw());
  EXPECT_EQ(line_ends(), LineEnds::crlf);
  EXPECT_TRUE(state.drives.roots.empty());
  EXPECT_TRUE(state.drives.directories.empty());
  EXPECT_EQ(state.drives.current_drive, 'C');
  EXPECT_EQ(last_host_errno(), 0);
  EXPECT_FALSE(gather_pending());
  EXPECT_FALSE(write_behind_enabled());
  for (const auto& slot : state.gather.unsaved) EXPECT_EQ(slot.load(), nullptr);
  // What was gathered is dropped, not written: the reset is no end of a run.
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  ::close(fd);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace splarn::host
