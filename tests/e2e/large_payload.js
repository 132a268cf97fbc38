// Large calls and answers cross the page bridge whole and exact, both ways: megabytes of text
// with letters of every length, quotes, backslashes, line breaks and NULs are written by one call
// and come back unchanged as the answer of another; bytes go out and back as base64; the error
// answer to a large call keeps its whole text.
const ipc = window.__WISPS_IPC__;
const refusal = async (cmd, args) => {
  try { await ipc.invoke(cmd, args); } catch (e) { return e; }
  throw new Error(cmd.slice(0, 40) + ' was allowed');
};
const same = (what, got, want) => {
  if (got === want) return;
  let at = 0;
  while (at < Math.min(got.length, want.length) && got[at] === want[at]) at++;
  throw new Error(`${what}: ${got.length} vs ${want.length} characters, first difference at ${at}: ` +
                  JSON.stringify(String(got).slice(at, at + 20)) + ' for ' + JSON.stringify(want.slice(at, at + 20)));
};

const home = await ipc.invoke('plugin:path|resolve_directory', { directory: 'Home' });
const piece = 'plain "quoted" back\\slash /line\nbreak\ttab \u00e9\u00fc \u20ac\u4e2d\u6587 \ud83d\ude00 nul\u0000 ';
let text = '';
while (text.length < 1.5 * 1024 * 1024) text += piece;
await ipc.invoke('plugin:fs|write_text_file', { path: home + '/large.txt', data: text });
same('text read back', await ipc.invoke('plugin:fs|read_text_file', { path: home + '/large.txt' }), text);

// Every byte value, a megabyte of them.
const bytes = new Uint8Array(1024 * 1024).map((_, i) => (i * 7 + (i >> 8)) & 0xff);
let binary = '';
for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
const data = btoa(binary);
await ipc.invoke('plugin:fs|write_file', { path: home + '/large.bin', data });
same('bytes read back', await ipc.invoke('plugin:fs|read_file', { path: home + '/large.bin' }), data);

// An error answer as large as the call: the unknown name comes back whole in its text, a NUL in
// it written out as \u0000.
const name = 'no_such_command_' + '\u00e9\u4e2d'.repeat(100000) + '\u0000end';
same('error text', await refusal(name, { data: text }),
     'Command ' + name.replace('\u0000', '\\u0000') + ' not found');
