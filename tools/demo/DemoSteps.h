// The steps of the demo, each printing what it did.
#pragma once

#include <string>
#include <vector>

namespace bench {
class Bench;
}

namespace demo {

using Bytes = std::vector<unsigned char>;

std::string Fixture(const std::string& name);
Bytes ReadFile(const std::string& path);
// The server's part of the authentications, played with OpenSSL and the
// test server key: its SHA-1 signature of the data; empty on a failure.
Bytes ServerSigns(const Bytes& data);

// Reader state, ATR and card type code of every emulated reader.
void ShowReaders(const bench::Bench& bench);
// The holder's flow on the card in the first plain reader; false on a failure.
bool RunHolderFlow();
// The system directory of the provider, adapter and secure-module flows: a
// folder the demo makes for itself under the temporary folder (mkdtemp: never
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

// The same card through the provider library TKV, then through the adapter
// TKVC; false on a failure. Both need VESKA_SYSTEM_DIR to name a
// SystemFolder.
bool RunProviderFlow();
bool RunAdapterFlow();
// The same card through the secure module; false on a failure. It needs
// VESKA_SYSTEM_DIR to name a SystemFolder too.
bool RunSecureModuleFlow();

}  // namespace demo
