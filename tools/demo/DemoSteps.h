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
// The same card through the provider library TKV, then through the adapter
// TKVC; false on a failure. Both need the current directory to hold the
// provider's default certificate files (PrepareProviderFolder).
bool PrepareProviderFolder();
void RemoveProviderFolder();
bool RunProviderFlow();
bool RunAdapterFlow();
// The same card through the secure module; false on a failure.
bool RunSecureModuleFlow();

}  // namespace demo
