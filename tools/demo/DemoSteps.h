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

// Reader state, ATR and card type code of every emulated reader.
void ShowReaders(const bench::Bench& bench);
// The server's signature over data, made with OpenSSL and the test server key.
Bytes ServerSigns(const Bytes& data);

// The holder's flow on the card in the first plain reader; false on a failure.
bool RunHolderFlow();
// The same card through the provider library TKV, then through the adapter
// TKVC; false on a failure. Both need the current directory to hold the
// provider's default certificate files (PrepareProviderFolder).
bool PrepareProviderFolder();
void RemoveProviderFolder();
bool RunProviderFlow();
bool RunAdapterFlow();

}  // namespace demo
