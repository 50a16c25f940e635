// SPDX-License-Identifier: Apache-2.0
// What the demo and the soak run share to set the libraries up on the test
// bench: the build's fixture files, the server's part of the
// authentications and a system directory of their own.
#pragma once

#include <string>
#include <vector>

namespace demo {

using Bytes = std::vector<unsigned char>;

std::string Fixture(const std::string& name);
Bytes ReadFile(const std::string& path);
// The server's part of the authentications, played with OpenSSL and the
// test server key: its SHA-1 signature of the data; empty on a failure.
Bytes ServerSigns(const Bytes& data);

// The system directory of the provider, adapter and secure-module flows: a
// folder made afresh for the run under the temporary folder (mkdtemp: never
// one that was there before, nor a link to elsewhere), with links to the
// build's card client builds and drivers and copies of the certificate files
// the libraries look for there (the provider's root.cer, server1s.cer and
// env.cer); removed with what it holds when the object goes.
class SystemFolder {
  public:
    SystemFolder();
    ~SystemFolder();
    SystemFolder(const SystemFolder&) = delete;
    SystemFolder& operator=(const SystemFolder&) = delete;

    // Empty when the folder could not be made or filled.
    const std::string& Path() const { return path_; }

  private:
    bool Fill() const;

    std::string path_;
};

}  // namespace demo
