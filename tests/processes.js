// The processes a test starts, and their ending: each is started in a
// session of its own and ended, with every process it started in turn
// (Firefox's and MiniBrowser's content processes, Orca under script, the
// accessibility bus that D-Bus starts), by process id, found as its
// descendants in /proc. Nothing else is ended, whatever its name.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const started = [];

function start(command, args, options = {}) {
  const child = childProcess.spawn(command, args, { stdio: 'ignore', detached: true, ...options });
  child.on('error', () => {});
  started.push(child);
  return child;
}

// The process ids of a process's children, theirs, and so on.
function descendants(pid) {
  let children = [];
  try {
    children = fs.readdirSync(`/proc/${pid}/task`).flatMap((task) =>
      fs.readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').split(' ').filter(Boolean).map(Number));
  } catch {
    // gone already
  }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

const gone = (pid) => !fs.existsSync(`/proc/${pid}`);

// Kills the children given and all they started, each process after those
// it started, and returns once they are gone, for up to 5 s: Orca will not
// start while another Orca of this user is still there, even one killed a
// moment ago. A process is killed once its parent has collected the one
// killed before it: an orphan would be left to the first process of the PID
// namespace, which in a container need not collect it, and would stay a
// zombie that Orca takes for another Orca.
async function end(children) {
  const pids = children.flatMap((child) => [child.pid, ...descendants(child.pid)]);
  for (const pid of pids.reverse()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      continue; // gone already
    }
    for (let tries = 0; tries < 20 && !gone(pid); tries++) await sleep(50);
  }
  for (const child of children) {
    if (started.includes(child)) started.splice(started.indexOf(child), 1);
  }
  for (let tries = 0; tries < 50 && !pids.every(gone); tries++) await sleep(100);
}

// Ends everything started here.
const endAll = () => end([...started]);

// A test ended by Ctrl+C or a kill ends what it started first: its
// processes are in sessions of their own, which the signal does not reach.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.once(signal, () => endAll().then(() => process.exit(128 + os.constants.signals[signal])));
}

module.exports = { start, end, endAll };
