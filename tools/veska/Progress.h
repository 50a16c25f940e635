// SPDX-License-Identifier: Apache-2.0
// A progress line on standard error for the steps of a long command, shown
// only when standard error is a terminal and cleared when the command ends
// or anything else is written.
#pragma once

namespace veska_cli {

class Progress {
  public:
    Progress() = default;
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Step(const char* what);
};

}  // namespace veska_cli
