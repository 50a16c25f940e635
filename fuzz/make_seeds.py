#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>.

Seeds follow the layout in which each target takes its input apart with
libFuzzer's FuzzedDataProvider: bytes and texts come from the front of the
input, integers and choices from its end (the first byte taken from the end is
the most significant). Certificates come from the fixtures of a build tree:

    fuzz/make_seeds.py build-fuzz/fixtures
"""
import base64
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


class Seed:
    def __init__(self):
        self.front = bytearray()
        self.tail = bytearray()  # in the order the target takes it

    def bytes(self, data):
        self.front += data
        return self

    def integer(self, value, low, high):
        span, width = high - low, 0
        while span >> (8 * width):
            width += 1
        self.tail += (value - low).to_bytes(width, "big") if width else b""
        return self

    def boolean(self, value):
        return self.integer(1 if value else 0, 0, 255)

    def part(self, data, max_length):
        self.integer(len(data), 0, max_length)
        return self.bytes(data)

    def data(self):
        return bytes(self.front) + bytes(reversed(self.tail))


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


ATRS = {
    "300": "3B7E110000868000031000000143 4F53312E30",
    "400": "3B7E1100008680000410000002634304000104",
    "600-900": "3B7E1100008680000610000004475004000305",
    "600-950": "3B7E1100008680000610000003475004000905",
    "generic": "3B690000564B4700100000000 5",
}


def atr(name):
    return bytes.fromhex(ATRS[name].replace(" ", ""))


def card_seed(atr_bytes, answers, operations):
    """A card that answers every command with the given answers in turn."""
    seed = Seed()
    seed.boolean(True)  # check the built-in PIN at open
    seed.boolean(False)  # protocol T0
    seed.part(atr_bytes, 40)
    for op, args in operations:
        seed.integer(op, 0, 5)
        for value, low, high in args:
            seed.integer(value, low, high)
    for answer in answers:
        seed.integer(1, 0, 15)
        seed.part(answer, 260)
    return seed.data()


def main(fixtures):
    fixtures = pathlib.Path(fixtures)
    certificates = sorted(p for p in fixtures.iterdir() if p.suffix in (".der", ".cer"))
    root = (fixtures / "root.der").read_bytes()

    for name, value in ATRS.items():
        write("fuzz_atr", name, atr(name))

    for path in certificates:
        cert = path.read_bytes()
        write("fuzz_certificate", path.stem,
              Seed().boolean(False).part(root, 4096).bytes(cert).data())
        write("fuzz_client_certificate", path.stem, Seed().part(b"", 16).bytes(cert).data())
        write("fuzz_pem", path.stem,
              Seed().integer(4096, 1, 4096).bytes(base64.b64encode(cert)).data())
    write("fuzz_client_certificate", "at-time",
          Seed().part(b"20300101000000", 16).bytes(root).data())
    for text in (b"", b"QQ==", b"QUI=", b"QUJD", b"A===", b"====", b"QUJD\nREVG"):
        write("fuzz_pem", "text-" + base64.b16encode(text).decode() or "empty",
              Seed().integer(64, 1, 4096).bytes(text).data())

    key = bytes(range(16))
    for length in (16, 48, 160):
        write("fuzz_envelope", "cipher-%d" % length,
              Seed().boolean(False).part(key, 40).integer(4096, 1, 8192)
              .bytes(bytes(128) + bytes(range(length))).data())

    record = "5E11||王五||身份证||110101||企业||码||1||2||3||4||5||6||7".encode("gbk")
    for text, separator in ((record, b"||"), (b"a||b||c", b"||"), (b"one", b","),
                            (b"x,y,,z", b",")):
        write("fuzz_text_split", "split-" + separator.hex() + "-" + str(len(text)),
              Seed().integer(512, 0, 1024).part(text, 1024)
              .integer(len(separator), 1, 4).bytes(separator).integer(4096, 1, 4096)
              .integer(-1, -1, 8).part(text, 2048).data())

    ini = (b"[vkVeskaApp]\nbuiltInPin = 90815090\npinChangeMasterKey=0123456789ABCDEF\n"
           b"; comment\n[certs]\nroot=root.cer\n")
    write("fuzz_ini", "settings", Seed().part(b"certs", 16).part(b"root", 16).bytes(ini).data())
    write("fuzz_ini", "broken", Seed().part(b"a", 16).part(b"b", 16)
          .bytes(b"[a\nb\n=c\n[b]\nb= x \n").data())

    ok = b"\x90\x00"
    for name in ATRS:
        write("fuzz_card_answers", "open-" + name, card_seed(atr(name), [ok] * 4, []))
        write("fuzz_card_answers", "read-" + name,
              card_seed(atr(name), [ok, ok, b"\x61\x10", bytes(16) + ok, b"\x6c\x20", ok],
                        [(1, [(2048, 1, 4096), (0, 0, 4)])]))
        write("fuzz_card_answers", "sign-" + name,
              card_seed(atr(name), [ok, ok, ok, bytes(128) + ok],
                        [(2, [(512, 1, 512), (0, 0, 3)])]))
        write("fuzz_card_answers", "pin-" + name,
              card_seed(atr(name), [ok, b"\x63\xc2", ok, b"\x69\x83"],
                        [(0, [(1, 0, 3)]), (0, [(0, 0, 3)])]))

    secure_module_seeds(fixtures)
    provider_seeds(fixtures)
    veska_seeds(fixtures)
    reader_seeds()


def openssl_sign(key, data):
    """A SHA-1 PKCS#1 v1.5 signature made by OpenSSL's command line."""
    return subprocess.run(["openssl", "dgst", "-sha1", "-sign", str(key)], input=data,
                          capture_output=True, check=True).stdout


def secure_module_seeds(fixtures):
    target = "fuzz_secure_module"
    steps = 6  # the last step's number
    for text in (b"declaration", b"one||two||three", b"||", b"a||"):
        write(target, "sign-" + str(len(text)) + "-" + str(text.count(b"|")),
              Seed().integer(0, 0, steps).integer(2048, 1, 2048).integer(64, 1, 2048)
              .part(text, 1024).data())
    write(target, "sign-small-buffer",
          Seed().integer(0, 0, steps).integer(100, 1, 2048).integer(5, 1, 2048)
          .part(b"x||y", 1024).data())
    card_cert = (fixtures / "card300-sign.der").read_bytes()
    text = b"declaration"
    signature = base64.b64encode(openssl_sign(fixtures / "card300-key.pem", text))
    for extra in (b"", b"20300101000000"):
        write(target, "verify-" + str(len(extra)),
              Seed().integer(1, 0, steps).part(text, 256).part(signature, 512).part(extra, 16)
              .bytes(base64.b64encode(card_cert)).data())
    write(target, "verify-server-file",
          Seed().integer(1, 0, steps).part(text, 256).part(signature, 512).part(b"", 16).data())
    write(target, "first-step",
          Seed().integer(2, 0, steps).integer(512, 1, 2048).integer(64, 1, 2048)
          .integer(64, 1, 2048).bytes(base64.b64encode(b"server data")).data())
    random = bytes(range(1, 17))
    server_signature = base64.b64encode(openssl_sign(fixtures / "server-key.pem", random))
    write(target, "third-step",
          Seed().integer(3, 0, steps).part(base64.b64encode(random), 512)
          .bytes(server_signature).data())

    for name in ("card300-sign", "card400-sign", "root"):
        cert = (fixtures / (name + ".der")).read_bytes()
        write(target, "holder-fields-" + name,
              Seed().integer(4, 0, steps).integer(2048, 1, 2048).bytes(cert).data())
        write(target, "public-key-" + name,
              Seed().integer(5, 0, steps).integer(128, 0, 256).bytes(cert).data())
    write(target, "public-key-cut", Seed().integer(5, 0, steps).integer(128, 0, 256)
          .bytes(card_cert[:200]).data())
    for capacity in (4096, 100):
        write(target, "signing-cert-" + str(capacity),
              Seed().integer(6, 0, steps).integer(capacity, 0, 4096).data())


def provider_seeds(fixtures):
    """The provider's certificate files and server texts, and the card access
    library's server check and client answer."""
    target = "fuzz_provider"
    steps = 5
    root = (fixtures / "root.der").read_bytes()
    server = (fixtures / "server1s.cer").read_bytes()
    data = b"declaration"
    signature = openssl_sign(fixtures / "server-key.pem", data)
    for name in ("card300-enc", "card400-enc", "server1s", "root"):
        cert = (fixtures / (name + (".cer" if name == "server1s" else ".der"))).read_bytes()
        write(target, "seal-" + name, Seed().integer(0, 0, steps).integer(4096, 1, 4096)
              .part(data, 256).bytes(cert).data())
    write(target, "seal-small-output", Seed().integer(0, 0, steps).integer(100, 1, 4096)
          .part(data, 256).bytes((fixtures / "card300-enc.der").read_bytes()).data())
    for name, cert in (("server", server), ("other-issuer", (fixtures / "verify-other-issuer.der")
                                            .read_bytes())):
        write(target, "verify-" + name,
              Seed().integer(1, 0, steps).part(root, 2100).part(base64.b64encode(signature), 1024)
              .part(data, 256).bytes(cert).data())
    for named in (False, True):
        write(target, "client-verify-" + ("named" if named else "configured"),
              Seed().integer(2, 0, steps).part(root, 2100).part(base64.b64encode(data), 1024)
              .part(base64.b64encode(signature), 1024).boolean(named).bytes(server).data())
    write(target, "client-verify-long-file",
          Seed().integer(2, 0, steps).part(root, 2100).part(base64.b64encode(data), 1024)
          .part(base64.b64encode(signature), 1024).boolean(False)
          .bytes(server + bytes(2000 - len(server) + 1)).data())
    write(target, "client-sign", Seed().integer(3, 0, steps).integer(4096, 1, 4096)
          .bytes(base64.b64encode(bytes(range(16)))).data())
    for at in (None, b"20300101000000"):
        seed = Seed().integer(4, 0, steps).boolean(at is not None)
        if at is not None:
            seed.bytes(at)
        write(target, "server-direct-" + ("at" if at else "now"),
              seed.part(root, 4096).part(data, 256).part(signature, 256).bytes(server).data())
    write(target, "client-direct", Seed().integer(5, 0, steps).integer(10, 0, 64)
          .integer(512, 0, 512).integer(512, 0, 512).bytes(bytes(range(16))).data())


def veska_seeds(fixtures):
    """The --reader text, a signature file of the text and a certificate
    file in each of the forms the tool reads."""
    target = "fuzz_veska"
    text = b"200:1"
    cert = (fixtures / "card300-sign.der").read_bytes()
    signature = openssl_sign(fixtures / "card300-key.pem", text)
    encoded = base64.b64encode(cert)
    armoured = (b"-----BEGIN CERTIFICATE-----\n" +
                b"\n".join(encoded[i:i + 64] for i in range(0, len(encoded), 64)) +
                b"\n-----END CERTIFICATE-----\n")
    forms = {"der": cert, "pem": armoured, "base64": encoded, "cut": cert[:-1]}
    for name, file in forms.items():
        write(target, "cert-" + name,
              Seed().part(text, 64).part(base64.b64encode(signature) + b"\n", 1024)
              .bytes(file).data())
    write(target, "raw-signature", Seed().part(b"950:2", 64).part(signature, 1024)
          .bytes(cert).data())


def reader_seeds():
    """Readers asked for their state and opened: PC/SC readers from a list
    with cards located in it, driver readers answering every command."""
    target = "fuzz_readers"
    types = [100, 150, 200, 300, 400, 420, 450, 500, 550, 700, 800, 850, 900, 950]
    ok = b"\x90\x00"
    token_atr = atr("600-950")

    def reader(reader_type, index, state):
        return (Seed().integer(types.index(reader_type), 0, len(types) - 1)
                .integer(index, 0, 4).boolean(state))

    def listed(seed, names, atr_bytes):
        seed.integer(1, 0, 15).part(b"".join(n + b"\0" for n in names) + b"\0", 1024)
        for _ in names:
            seed.boolean(True).part(atr_bytes, 33).boolean(True)
        return seed

    names = [b"Reader A 00 00", b"Veska Q Fob 00 01"]
    for reader_type in (200, 900, 950):
        seed = listed(reader(reader_type, 1, True), names, token_atr)
        write(target, "state-%d" % reader_type, listed(seed, names, token_atr).data())
    for reader_type in (300, 400, 100):
        seed = reader(reader_type, 1, True)
        write(target, "state-%d" % reader_type,
              seed.integer(0, 0, 255).integer(1, 0, 15).data())
    for name in ("300", "400", "600-900"):
        for reader_type in (300, 400):
            seed = reader(reader_type, 1, False).boolean(False)
            seed.integer(1, 0, 3).integer(0, 0, 5).integer(0, 0, 5).part(atr(name), 100)
            for answer in (ok, ok, bytes(16) + ok, ok):
                seed.part(answer[:-2], 255).boolean(True).integer(0, 0, 5)
            write(target, "open-%d-%s" % (reader_type, name), seed.data())
    seed = listed(reader(200, 1, False).boolean(False), names, token_atr)
    seed.boolean(False).part(atr("300"), 40)
    write(target, "open-200", seed.data())


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build-fuzz" / "fixtures")
