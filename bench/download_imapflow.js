// The Node.js peer of bench/download.sh: imapflow fetches message N's
// source, mailparser's simpleParser parses it, and its decoded text body
// and every attachment are written to files of their own in TEMP_DIR.
// bench/download.sh installs both with npm into a cache folder and runs
// this with NODE_PATH pointing there.
//
//   node download_imapflow.js HOST PORT USER PASSWORD MAILBOX N TEMP_DIR
//
// Prints "imapflow download <bytes> <seconds> <peak-rise> <peak> <parts>
// <decoded-bytes>" as the other peers do: the seconds from the FETCH to
// the last part file written, the resident set's high-water mark over
// what the process held before it connected, and that mark (VmRSS and
// VmHWM of /proc/self/status). The part files are deleted after the
// clock stops.
'use strict';
const fs = require('fs');
const path = require('path');
const { ImapFlow } = require('imapflow');
const { simpleParser } = require('mailparser');

function memoryNow() {
  const values = {};
  for (const line of fs.readFileSync('/proc/self/status', 'utf8').split('\n')) {
    const match = /^(VmRSS|VmHWM):\s+(\d+) kB/.exec(line);
    if (match) values[match[1]] = Number(match[2]) * 1024;
  }
  return { rss: values.VmRSS || 0, peak: values.VmHWM || 0 };
}

async function main() {
  const [host, port, user, pass, mailbox, number, tempDir] = process.argv.slice(2, 9);
  const start = memoryNow();
  // The fixture offers STARTTLS with a certificate of its own test CA:
  // plain IMAP, as the other peers talk.
  const client = new ImapFlow({ host, port: Number(port), secure: false, doSTARTTLS: false, auth: { user, pass }, logger: false });
  await client.connect();
  const lock = await client.getMailboxLock(mailbox, { readOnly: true });
  const written = [];
  let bytes = 0;
  let decoded = 0;
  let seconds = 0;
  try {
    const begun = process.hrtime.bigint();
    const message = await client.fetchOne(number, { source: true });
    bytes = message.source.length;
    const parsed = await simpleParser(message.source);
    const contents = [];
    if (parsed.text !== undefined) contents.push(Buffer.from(parsed.text, 'utf8'));
    for (const attachment of parsed.attachments) contents.push(attachment.content);
    for (const content of contents) {
      const file = path.join(tempDir, `imapflow-part${written.length}`);
      fs.writeFileSync(file, content);
      written.push(file);
      decoded += content.length;
    }
    seconds = Number(process.hrtime.bigint() - begun) / 1e9;
  } finally {
    lock.release();
  }
  const end = memoryNow();
  console.log(`imapflow download ${bytes} ${seconds.toFixed(6)} ${end.peak - start.rss} ${end.peak} ${written.length} ${decoded}`);
  for (const file of written) fs.unlinkSync(file);
  await client.logout();
}

main().catch((error) => {
  console.error(`imapflow: ${error.message}`);
  process.exit(1);
});
