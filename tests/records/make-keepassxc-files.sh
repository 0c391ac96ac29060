#!/usr/bin/env bash
# Makes a KeePassXC database with Debian's keepassxc-cli and exports it the
# two ways people move their logins out: OUT/keepassxc.xml and
# OUT/keepassxc.csv. What the command line cannot enter (an expiry date, a
# custom attribute, a TOTP secret, tags) comes in through its own import of
# a small KeePass XML file first.
set -euo pipefail
out=$1
cd "$out"
pw=fixture-password
cli() { printf '%s\n' "$pw" | keepassxc-cli "$@" >/dev/null 2>&1; }

cat > start.xml <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<KeePassFile>
 <Meta><Generator>fixture</Generator></Meta>
 <Root>
  <Group>
   <UUID>onu5izChTlGWgSq3OVGMCA==</UUID>
   <Name>Passwords</Name>
   <Entry>
    <UUID>pG8CnAw2SemrpD6d9G3p9A==</UUID>
    <Tags>work</Tags>
    <Times><ExpiryTime>2027-03-01T10:30:00Z</ExpiryTime><Expires>True</Expires></Times>
    <String><Key>Title</Key><Value>Mail</Value></String>
    <String><Key>UserName</Key><Value>me@example.org</Value></String>
    <String><Key>Password</Key><Value ProtectInMemory="True">k3y, "quoted"</Value></String>
    <String><Key>URL</Key><Value>https://mail.example.org/</Value></String>
    <String><Key>PIN</Key><Value>0042</Value></String>
    <String><Key>otp</Key><Value>otpauth://totp/Mail?secret=JBSWY3DPEHPK3PXP</Value></String>
   </Entry>
  </Group>
 </Root>
</KeePassFile>
XML
printf '%s\n%s\n' "$pw" "$pw" | keepassxc-cli import -p start.xml logins.kdbx >/dev/null 2>&1
cli mkdir logins.kdbx Banking
cli mkdir logins.kdbx Banking/Online
cli mkdir logins.kdbx Banking/Online/EU
printf '%s\n%s\n' "$pw" 'Grüße-€-日本' | keepassxc-cli add -q -p -u 'jörg.müller' \
  --url 'https://bank.example/köln' --notes $'Kundennummer 4711\nZweite Zeile, "zitiert"' \
  logins.kdbx 'Banking/Online/EU/Sparkasse Köln' >/dev/null 2>&1
printf '%s\n%s\n' "$pw" 'tan-list' | keepassxc-cli add -q -p -u 'j.mueller' \
  logins.kdbx 'Banking/Online/EU/Second account' >/dev/null 2>&1
printf '%s\n\n' "$pw" | keepassxc-cli add -q -p -u router --notes "'kept as typed" \
  logins.kdbx 'Home router' >/dev/null 2>&1
printf 'Seriennummer: 8F-22\n\x00\x01binary\xff\n' > 'manual.bin'
cli attachment-import logins.kdbx 'Home router' 'Handbuch ä.bin' manual.bin
printf '%s\n' "$pw" | keepassxc-cli export -q -f xml logins.kdbx > keepassxc.xml
printf '%s\n' "$pw" | keepassxc-cli export -q -f csv logins.kdbx > keepassxc.csv
