// SPDX-License-Identifier: Apache-2.0
// What the secure module's tests share: its last message against iconv's
// GBK, the card client builds the process holds, and folders that play the
// system directory with a chosen set of libraries and files.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace mirextest {

// GetErrMsg's text.
std::string LastMessage();
// The GBK form of the UTF-8 text, by iconv(3).
std::string Gbk(const std::string& utf8);

// File names (ClientFile) of the card client builds loaded now.
std::vector<std::string> LoadedClientBuilds();

// A fresh folder holding links to files (copies on Windows): file name in
// the folder, target.
std::string MakeSystemDirectory(const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& links);
// How often the stub build the module holds now (from that system
// directory) was opened; -1 when it holds none.
int StubOpenCalls(const std::string& folder);

// The file name of a card client build: "libcpucard_client1.so" for
// "cpucard_client1" here, "cpucard_client1.dll" on Windows.
std::string ClientFile(const std::string& build);

// Points VESKA_SYSTEM_DIR at the folder.
void UseSystemDirectory(const std::string& folder);

}  // namespace mirextest
