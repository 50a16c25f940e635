#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Makes a Windows installer with wixl from a package tree (the folder the
zip is made of) and the file list packaging/windows/msi-files.txt.

   make-msi.py TREE win32|win64 VERSION OUT.msi

VERSION is the full version (0.2.0 or 0.2.0~dev+N.gHASH). Component and
upgrade codes are derived from names, so that every build of a flavour
upgrades the one before it and a file keeps its component. An upgrade
installs the new files over the old ones before it removes the older
product, and never replaces a settings file that is there already."""
import re
import subprocess
import sys
import tempfile
import uuid
from pathlib import Path
from xml.sax.saxutils import quoteattr

ROOT = Path(__file__).resolve().parent.parent
FILE_LIST = ROOT / "packaging/windows/msi-files.txt"
NAMESPACE = uuid.UUID("6f0d3c1e-6b55-4d8e-9a57-2f6f1c6c2a10")
PRODUCT = "Veska card access libraries"
MANUFACTURER = "Veska"

FLAVOURS = {
    "win32": {"arch": "x86", "program_files": "ProgramFilesFolder",
              "system": "SystemFolder", "win64": "no", "bits": "32-bit"},
    "win64": {"arch": "x64", "program_files": "ProgramFiles64Folder",
              "system": "System64Folder", "win64": "yes", "bits": "64-bit"},
}


def guid(*names):
    return str(uuid.uuid5(NAMESPACE, "/".join(names))).upper()


def numeric_version(full):
    """Windows Installer's version: three numbers and the count of commits
    since the release as a fourth (which it shows but does not compare)."""
    match = re.match(r"(\d+)\.(\d+)\.(\d+)(?:~dev\+(\d+))?", full)
    if not match:
        sys.exit(f"make-msi: cannot read the version {full!r}")
    return ".".join(part or "0" for part in match.groups())


def read_list(tree):
    """(file in the tree, folder id, kept) for every line of the list; kept
    files are the administrator's once installed (a third word "keep")."""
    entries = []
    for number, line in enumerate(FILE_LIST.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        pattern, folder, *flags = line.split()
        if flags not in ([], ["keep"]):
            sys.exit(f"make-msi: {FILE_LIST.name}:{number}: unknown {' '.join(flags)!r}")
        optional = pattern.endswith("?")
        pattern = pattern.rstrip("?")
        matches = sorted(path for path in tree.glob(pattern) if path.is_file())
        if not matches and not optional:
            sys.exit(f"make-msi: {FILE_LIST.name}:{number}: nothing in {tree} matches {pattern}")
        entries += [(path, folder, bool(flags)) for path in matches]
    return entries


def ident(text):
    return re.sub(r"[^A-Za-z0-9_.]", "_", text)


def component_id(folder, path):
    return "c_" + ident(f"{folder}/{path.name}")


def components(entries, root, flavour, win64):
    by_folder = {}
    for path, folder, _ in entries:
        name = path.name
        key = f"{folder}/{name}"
        component = quoteattr(component_id(folder, path))
        by_folder.setdefault(folder, []).append(
            f'      <Component Id={component} Guid="{guid(flavour, key)}" '
            f'Win64="{win64}">\n'
            f'        <File Id={quoteattr("f_" + ident(key))} Name={quoteattr(name)} '
            f'Source={quoteattr(str(path.relative_to(root)))} KeyPath="yes"/>\n'
            f'      </Component>')
    refs = []
    for folder, items in by_folder.items():
        refs.append(f'    <DirectoryRef Id="{folder}">\n' + "\n".join(items) +
                    "\n    </DirectoryRef>")
    ids = [component_id(folder, path) for path, folder, _ in entries]
    return "\n".join(refs), ids


def entries_of(tree, flavour):
    system = FLAVOURS[flavour]["system"]
    return [(path, system if folder == "SYSTEM" else folder, kept)
            for path, folder, kept in read_list(tree)]


def wxs(entries, tree, flavour, version):
    settings = FLAVOURS[flavour]
    win64 = settings["win64"]
    files, ids = components(entries, tree, flavour, win64)
    if not any(path.name == "TestTKVWin.exe" for path, _, _ in entries):
        sys.exit("make-msi: the package tree has no TestTKVWin.exe for the menu entry")
    ids.append("c_menu")
    refs = "\n".join(f'      <ComponentRef Id="{item}"/>' for item in ids)
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="{PRODUCT} ({flavour})" Language="1033"
           Version="{numeric_version(version)}" Manufacturer="{MANUFACTURER}"
           UpgradeCode="{guid(flavour, 'upgrade')}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="{PRODUCT} {version} ({flavour})"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of {PRODUCT} is installed."/>
    <Media Id="1" Cabinet="veska.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{settings['program_files']}">
        <Directory Id="INSTALLDIR" Name="Veska">
          <Directory Id="SDK" Name="sdk">
            <Directory Id="SDK_INCLUDE" Name="include"/>
            <Directory Id="SDK_DEF" Name="def"/>
            <Directory Id="SDK_LIB" Name="lib"/>
            <Directory Id="SDK_SAMPLES" Name="samples"/>
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="{settings['system']}"/>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="MENU" Name="Veska"/>
      </Directory>
    </Directory>
{files}
    <DirectoryRef Id="MENU">
      <Component Id="c_menu" Guid="{guid(flavour, 'menu')}" Win64="{win64}">
        <Shortcut Id="console" Name="Veska test console ({settings['bits']})" Description="Test console of the card access libraries"
                  Target="[INSTALLDIR]TestTKVWin.exe" WorkingDirectory="INSTALLDIR"/>
        <RemoveFolder Id="MENU" On="uninstall"/>
        <RegistryValue Root="HKLM" Key="Software\\Veska\\{PRODUCT}" Name="InstallDir"
                       Type="string" Value="[INSTALLDIR]" KeyPath="yes"/>
        <RegistryValue Root="HKLM" Key="Software\\Veska\\{PRODUCT}" Name="Version"
                       Type="string" Value="{version}"/>
      </Component>
    </DirectoryRef>
    <Feature Id="Complete" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def export_table(msi, name):
    """The table NAME as text lines: three header lines, then the rows."""
    return subprocess.run(["msiinfo", "export", str(msi), name], check=True,
                          capture_output=True, text=True).stdout.splitlines()


def patch_table(msi, work, name, change):
    """Gives change() the fields of every row of the table NAME (it edits
    them in place) and imports the table again."""
    rows = export_table(msi, name)
    for number, row in enumerate(rows[3:], 3):
        fields = row.split("\t")
        change(fields)
        rows[number] = "\t".join(fields)
    table = Path(work) / f"{name}.idt"
    table.write_text("\n".join(rows) + "\n")
    subprocess.run(["msibuild", str(msi), "-i", str(table)], check=True)


def upgrade_same_release(msi, work):
    """Windows Installer compares three numbers of a version, so another
    build of the same release would be installed beside this one: the row
    that finds what to replace takes the same release too (VersionMax
    inclusive), and the build installed last is the one that stays."""
    def inclusive(fields):
        if fields[-1].strip() == "WIX_UPGRADE_DETECTED":
            fields[4] = str(int(fields[4]) | 512)
    patch_table(msi, work, "Upgrade", inclusive)


NEVER_OVERWRITE = 128  # msidbComponentAttributesNeverOverwrite


def keep_settings(msi, work, kept):
    """wixl schedules the removal of the older product before anything is
    installed, so an upgrade would lose the administrator's settings with
    it. Removing it after InstallFinalize lets the new files go over the
    old ones (components keep their codes, so what both products have stays
    when the older one goes), and the kept files' components never replace
    a file that is there: Windows would keep an edited unversioned file
    anyway, Wine's msiexec replaces it when its size differs."""
    finalize = next(int(row.split("\t")[-1])
                    for row in export_table(msi, "InstallExecuteSequence")[3:]
                    if row.startswith("InstallFinalize\t"))

    def late(fields):
        if fields[0] == "RemoveExistingProducts":
            fields[-1] = str(finalize + 1)

    def never_overwrite(fields):
        if fields[0] in kept:
            fields[3] = str(int(fields[3]) | NEVER_OVERWRITE)

    patch_table(msi, work, "InstallExecuteSequence", late)
    patch_table(msi, work, "Component", never_overwrite)


def main():
    if len(sys.argv) != 5 or sys.argv[2] not in FLAVOURS:
        sys.exit("usage: make-msi.py TREE win32|win64 VERSION OUT.msi")
    tree, flavour, version, out = Path(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    out = Path(out).resolve()
    # wixl takes the files' sources relative to the folder it runs in.
    with tempfile.TemporaryDirectory() as work:
        source = Path(work) / "veska.wxs"
        entries = entries_of(tree, flavour)
        source.write_text(wxs(entries, tree, flavour, version))
        subprocess.run(["wixl", "-a", FLAVOURS[flavour]["arch"], "-o", str(out), str(source)],
                       check=True, cwd=tree)
        upgrade_same_release(out, work)
        keep_settings(out, work, {component_id(folder, path)
                                  for path, folder, kept in entries if kept})


if __name__ == "__main__":
    main()
