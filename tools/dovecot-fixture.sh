#!/usr/bin/env bash
# A private, throwaway Dovecot for the tests.
#
#   dovecot-fixture.sh start DIR   start an instance that lives entirely in DIR
#   dovecot-fixture.sh stop DIR    stop that instance (and only that one)
#
# Everything the instance needs or writes is under DIR: dovecot.conf, the
# passwd-file "users", base_dir (run/), state (state/), the log
# (log/dovecot.log) and the users' maildirs (home/USER/Maildir). It listens
# on 127.0.0.1 only, on a free port, speaks IMAP only and takes plaintext
# logins without TLS. `start` writes DIR/env, a file of export lines for the
# tests (WF_IMAP_HOST, WF_IMAP_PORT, WF_IMAP_USER, ...).
#
# It also listens with implicit TLS, once per test certificate (made at
# start by tls-fixture-certs.sh into DIR/tls from a throwaway test CA).
# Dovecot chooses a certificate by the local address only, so each listener
# has a loopback address of its own, and a port of its own:
#   WF_IMAP_TLS_HOST/PORT             127.0.0.1, a good certificate of the CA
#   WF_IMAP_TLS_EXPIRED_HOST/PORT     127.0.0.2, expired
#   WF_IMAP_TLS_WRONGNAME_HOST/PORT   127.0.0.3, for another name
#   WF_IMAP_TLS_SELFSIGNED_HOST/PORT  127.0.0.4, self-signed
#   WF_IMAP_TLS_LEAFONLY_HOST/PORT    127.0.0.5, of an unknown CA, sent alone
# with WF_IMAP_TLS_CA (PEM), WF_IMAP_TLS_CA_DER and
# WF_IMAP_TLS_SELFSIGNED_SHA1 (the self-signed certificate's thumbprint).
# The CA is trusted nowhere; a test that wants it trusted imports it into
# its own store (tools/wine-trust-ca.sh for a Wine prefix).
#
# Both commands are safe to repeat: `start` on a running instance leaves it
# alone, `stop` on a stopped one does nothing. `start` on a stopped DIR
# rebuilds the instance's files there, mail included, from
# tests/fixtures/mail/ (every user of `users` below) and
# tests/fixtures/corpus-mail/ (the corpus user, WF_IMAP_CORPUS_USER and
# WF_IMAP_CORPUS_PASSWORD, whose INBOX holds real-world messages and a
# large one made at start). The system's own Dovecot is never touched.
#
# Optional environment:
#   WF_DOVECOT_START_TIMEOUT  seconds to wait for the greeting (default 15)
#   WF_DOVECOT_DEBUG=1        auth and mail debug logging, and a raw log of
#                             every session after login in home/USER/rawlog/
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
seed_dir=$here/../tests/fixtures/mail
corpus_seed_dir=$here/../tests/fixtures/corpus-mail

# The test accounts. Passwords must not contain ":" (the passwd-file field
# separator). The third one has a password that needs quoting in LOGIN.
users=(wftest wftest2 wftest3)
passwords=(wftest-pass wftest2-pass 'pass word "quoted" back\slash')
# A user of its own for the real-world messages, so that nothing the
# others hold (and what tests count of it) changes.
corpus_user=wfcorpus
corpus_password=wfcorpus-pass

die() { echo "dovecot-fixture: $*" >&2; exit 1; }
note() { echo "dovecot-fixture: $*" >&2; }

usage() {
  echo "usage: dovecot-fixture.sh start DIR | stop DIR" >&2
  exit 2
}

# Single-quotes a value for a shell `export` line.
shell_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The master's pid if DIR/run/master.pid names a live Dovecot master started
# with DIR's config; nothing otherwise. Checking the command line keeps a
# stale pid file (after a reboot, say) from pointing us at someone else.
master_pid() {
  local pid cmdline
  [ -r "$dir/run/master.pid" ] || return 1
  read -r pid 2>/dev/null <"$dir/run/master.pid" || return 1
  case $pid in '' | *[!0-9]*) return 1 ;; esac
  [ -r "/proc/$pid/cmdline" ] || return 1
  cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
  case "$cmdline " in *"dovecot -c $dir/dovecot.conf "*) echo "$pid" ;; *) return 1 ;; esac
}

children_of() {
  local parent=$1 f stat fields
  for f in /proc/[0-9]*/stat; do
    read -r stat 2>/dev/null <"$f" || continue
    # Field 2 (comm) may hold spaces and parentheses: cut after the last ")".
    read -r -a fields <<<"${stat##*) }"
    [ "${fields[1]}" = "$parent" ] && { f=${f#/proc/}; echo "${f%/stat}"; }
  done
}

# Whether a process still runs. A zombie does not count: the master's parent
# is init once it has daemonized, and some inits reap late.
alive() {
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  [ "${fields[0]}" != Z ]
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# --- stop ------------------------------------------------------------------

cmd_stop() {
  local pid kids k deadline
  if ! pid=$(master_pid); then
    rm -f "$dir/run/master.pid"
    return 0
  fi
  # The master stops its children when it goes; remember them anyway, so
  # that nothing still writes into DIR when the caller removes it.
  kids=$(children_of "$pid")
  kill -TERM "$pid" 2>/dev/null
  # Dovecot's master lingers about a second to let its log process drain.
  deadline=$(($(now_ms) + 10000))
  while alive "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.02; done
  if alive "$pid"; then
    note "master $pid did not stop within 10 s; killing it"
    kill -KILL "$pid" 2>/dev/null
  fi
  deadline=$(($(now_ms) + 5000))
  for k in $kids; do
    while alive "$k" && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.02; done
    alive "$k" && kill -KILL "$k" 2>/dev/null
  done
  deadline=$(($(now_ms) + 2000))
  while alive "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.02; done
  alive "$pid" && die "master $pid survived SIGKILL"
  rm -f "$dir/run/master.pid"
  return 0
}

# --- start -----------------------------------------------------------------

# Maildir++ directory of a mailbox: INBOX is the root, "A/B" is ".A.B".
maildir_of() {
  local root=$1 name=$2
  if [ "$name" = INBOX ]; then echo "$root"; else echo "$root/.${name//\//.}"; fi
}

# Maildir info letters, in the ASCII order the format asks for.
flag_letters() {
  local flags=" $1 " out=
  case $flags in *' \Draft '*) out+=D ;; esac
  case $flags in *' \Flagged '*) out+=F ;; esac
  case $flags in *' \Answered '*) out+=R ;; esac
  case $flags in *' \Seen '*) out+=S ;; esac
  case $flags in *' \Deleted '*) out+=T ;; esac
  echo "$out"
}

# Builds one maildir into $1 from the seed.list of the folder $2. Files go
# straight into cur/: Dovecot numbers new files in the order of the time
# stamp that starts their name, so a running counter there fixes the UIDs to
# the order of the list.
build_seed_maildir() {
  local root=$1 from=$2 kind a b c box file letters date epoch n=0 line=0
  local subs=$'V\t2\n\n'
  mkdir -p "$root"/{cur,new,tmp} || return 1
  while IFS='|' read -r kind a b c; do
    line=$((line + 1))
    case $kind in '' | '#'*) continue ;; esac
    case $kind in
      mailbox)
        box=$(maildir_of "$root" "$a")
        mkdir -p "$box"/{cur,new,tmp} || return 1
        [ "$a" = INBOX ] || : >"$box/maildirfolder"
        # Subscription file, version 2: one name a line, levels separated
        # by a tab.
        [ "$b" = subscribed ] && subs+="${a//\//$'\t'}"$'\n'
        ;;
      message | generated)
        file=$from/$b
        [ -f "$file" ] || { note "$from/seed.list:$line: no such file $b"; return 1; }
        box=$(maildir_of "$root" "$a")
        mkdir -p "$box"/{cur,new,tmp} || return 1
        n=$((n + 1))
        letters=$(flag_letters "$c")
        local dest="$box/cur/$((1000000000 + n)).M${n}P0.wffixture:2,$letters"
        if [ "$kind" = generated ]; then
          python3 "$file" >"$dest" || { note "$from/seed.list:$line: $b failed"; return 1; }
          file=$dest
        else
          cp "$file" "$dest" || return 1
        fi
        # A maildir message's INTERNALDATE is its file's mtime. The header
        # ends at the first empty line, LF or CRLF.
        date=$(sed -n '/^\r\{0,1\}$/q; s/^[Dd]ate:[[:space:]]*//p' "$file" | head -n 1 | tr -d '\r')
        if [ -n "$date" ] && epoch=$(date -d "$date" +%s 2>/dev/null); then
          touch -d "@$epoch" "$dest"
        fi
        ;;
      *) note "$from/seed.list:$line: unknown line kind '$kind'"; return 1 ;;
    esac
  done <"$from/seed.list"
  printf '%s' "$subs" >"$root/subscriptions"
}

# The TLS listeners: name, loopback address, certificate file. The port of
# the one at index i is the plain port + 1 + i.
tls_names=(good expired wrongname selfsigned leafonly)
tls_addresses=(127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5)

tls_locals() {
  local i
  for i in "${!tls_names[@]}"; do
    [ "${tls_addresses[$i]}" = 127.0.0.1 ] && continue
    printf 'local %s {\n  ssl_cert = <%s\n  ssl_key = <%s\n}\n' "${tls_addresses[$i]}" \
      "$dir/tls/${tls_names[$i]}.pem" "$dir/tls/leaf.key"
  done
}

tls_listeners() {
  local port=$1 i
  for i in "${!tls_names[@]}"; do
    printf '  inet_listener imaps_%s {\n    address = %s\n    port = %s\n    ssl = yes\n  }\n' \
      "${tls_names[$i]}" "${tls_addresses[$i]}" $((port + 1 + i))
  done
}

write_config() {
  local port=$1 internal_user=$2 internal_group=$3 login_user=$4 first_uid=$5 first_gid=$6
  local debug=
  if [ "${WF_DOVECOT_DEBUG:-0}" = 1 ]; then
    debug="auth_debug = yes
auth_verbose_passwords = no
mail_debug = yes
rawlog_dir = %h/rawlog"
  fi
  cat >"$dir/dovecot.conf.tmp" <<EOF
# Written by tools/dovecot-fixture.sh: a throwaway IMAP server for the tests.
protocols = imap
listen = 127.0.0.1
base_dir = $dir/run
state_dir = $dir/state
instance_name = wf-dovecot-$port
log_path = $dir/log/dovecot.log
$debug

# Whoever started the fixture owns it. As root, Dovecot's own accounts run
# the helper and login processes and own the mail (it refuses mail access as
# uid 0); as anyone else everything runs as that user.
default_internal_user = $internal_user
default_internal_group = $internal_group
default_login_user = $login_user
first_valid_uid = $first_uid
first_valid_gid = $first_gid

# Plain IMAP on loopback, cleartext logins allowed. Loopback is a trusted
# network: its connections count as secured whatever the TLS settings say.
# TLS is on for the implicit-TLS listeners below (the plain one offers
# STARTTLS with the good certificate).
ssl = yes
ssl_min_protocol = TLSv1.2
ssl_cert = <$dir/tls/good.pem
ssl_key = <$dir/tls/leaf.key
$(tls_locals)
disable_plaintext_auth = no
auth_mechanisms = plain login
auth_verbose = yes
login_trusted_networks = 127.0.0.0/8

# No deliberate slowness: tests log in with wrong passwords on purpose and
# open many connections from the one address. mail_fsync is off because the
# mail is thrown away anyway, and IDLE polls every second should inotify be
# missing.
auth_failure_delay = 0
mail_max_userip_connections = 512
mailbox_idle_check_interval = 1 secs
mail_fsync = never

mail_location = maildir:~/Maildir
namespace inbox {
  inbox = yes
  separator = /
  mailbox Sent {
    special_use = \\Sent
  }
  mailbox Drafts {
    special_use = \\Drafts
  }
}

# auth_failure_delay = 0 still leaves failures waiting for a half-second
# timer in 2.3; a "nodelay" field on the request skips that. This first
# passdb only sets the field and hands over to the real one.
passdb {
  driver = static
  args = noauthenticate nodelay=yes
  result_success = continue
}
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = passwd-file
  args = username_format=%u $dir/users
}

service imap-login {
  chroot =
  process_limit = 512
  inet_listener imap {
    address = 127.0.0.1
    port = $port
  }
  inet_listener imaps {
    port = 0
  }
$(tls_listeners "$port")
}
service imap {
  process_limit = 512
}
service anvil {
  chroot =
  # Without this socket the auth process keeps no failure penalty, which
  # would otherwise grow to 15 s per attempt from 127.0.0.1.
  unix_listener anvil-auth-penalty {
    mode = 0
  }
}
EOF
  mv "$dir/dovecot.conf.tmp" "$dir/dovecot.conf"
}

write_env() {
  local port=$1 i n
  {
    echo "# Written by tools/dovecot-fixture.sh for the instance in this directory."
    echo "export WF_IMAP_HOST=127.0.0.1"
    echo "export WF_IMAP_PORT=$port"
    for i in "${!users[@]}"; do
      n=$((i + 1)); [ "$n" = 1 ] && n=
      echo "export WF_IMAP_USER$n=$(shell_quote "${users[$i]}")"
      echo "export WF_IMAP_PASSWORD$n=$(shell_quote "${passwords[$i]}")"
    done
    echo "export WF_IMAP_CORPUS_USER=$(shell_quote "$corpus_user")"
    echo "export WF_IMAP_CORPUS_PASSWORD=$(shell_quote "$corpus_password")"
    for i in "${!tls_names[@]}"; do
      n=${tls_names[$i]^^}_; [ "$n" = GOOD_ ] && n=
      echo "export WF_IMAP_TLS_${n}HOST=${tls_addresses[$i]}"
      echo "export WF_IMAP_TLS_${n}PORT=$((port + 1 + i))"
    done
    echo "export WF_IMAP_TLS_CA=$(shell_quote "$dir/tls/ca.pem")"
    echo "export WF_IMAP_TLS_CA_DER=$(shell_quote "$dir/tls/ca.der")"
    echo "export WF_IMAP_TLS_SELFSIGNED_SHA1=$(cat "$dir/tls/selfsigned.sha1")"
    echo "export WF_DOVECOT_DIR=$(shell_quote "$dir")"
    echo "export WF_DOVECOT_LOG=$(shell_quote "$dir/log/dovecot.log")"
  } >"$dir/env.tmp" && mv "$dir/env.tmp" "$dir/env"
}

show_log() {
  if [ -s "$dir/log/dovecot.log" ]; then
    echo "--- $dir/log/dovecot.log (last 40 lines) ---" >&2
    tail -n 40 "$dir/log/dovecot.log" >&2
  fi
  if [ -s "$dir/log/start.err" ]; then
    echo "--- dovecot's own output ---" >&2
    cat "$dir/log/start.err" >&2
  fi
}

# Reads the greeting from 127.0.0.1:$1; succeeds when it is "* OK ...".
greets() {
  local fd line
  exec {fd}<>"/dev/tcp/127.0.0.1/$1" || return 1
  IFS= read -r -t 2 line <&"$fd"
  exec {fd}<&-
  case $line in '* OK'*) return 0 ;; *) return 1 ;; esac
}

cmd_start() {
  local pid version uid gid mail_uid mail_gid internal_user internal_group login_user
  local i u seed password attempt port rc deadline timeout

  command -v dovecot >/dev/null || die "dovecot is not installed (tools/bootstrap.sh installs it)"
  [ -d "$seed_dir" ] || die "seed mail not found at $seed_dir"
  [ -d "$corpus_seed_dir" ] || die "corpus seed mail not found at $corpus_seed_dir"

  if pid=$(master_pid); then
    [ -f "$dir/env" ] || die "an instance runs in $dir (pid $pid) but $dir/env is missing; stop it first"
    note "already running in $dir (pid $pid)"
    return 0
  fi

  version=$(dovecot --version 2>/dev/null)
  case $version in
    2.3.*) ;;
    *) die "this fixture writes a Dovecot 2.3 configuration; found '${version:-nothing}'" ;;
  esac

  # Unix socket paths are limited to 108 bytes; Dovecot's longest name
  # below base_dir is about 30.
  [ ${#dir} -le 70 ] || die "$dir is too long a path for Dovecot's sockets (at most 70 characters)"

  # A previous instance's leftovers: only the names this script writes.
  rm -rf "${dir:?}/run" "${dir:?}/state" "${dir:?}/log" "${dir:?}/home" "${dir:?}/seed" "${dir:?}/tls" \
    "${dir:?}/corpus-seed" \
    "$dir/users" "$dir/dovecot.conf" "$dir/env" "$dir"/*.tmp
  mkdir -p "$dir/run" "$dir/state" "$dir/log" "$dir/home" || die "cannot create $dir"

  uid=$(id -u) gid=$(id -g)
  if [ "$uid" = 0 ]; then
    if ! id dovecot >/dev/null 2>&1 || ! id dovenull >/dev/null 2>&1; then
      die "users dovecot and dovenull are missing (the dovecot-core package makes them)"
    fi
    internal_user=dovecot internal_group=$(id -gn dovecot) login_user=dovenull
    mail_uid=$(id -u dovecot) mail_gid=$(id -g dovecot)
  else
    internal_user=$(id -un) internal_group=$(id -gn) login_user=$(id -un)
    if [ -z "$internal_user" ] || [ -z "$internal_group" ]; then
      die "uid $uid has no user or group name; Dovecot needs them"
    fi
    mail_uid=$uid mail_gid=$gid
  fi

  "$here/tls-fixture-certs.sh" "$dir/tls" || die "could not make the test certificates"

  # One maildir built from the seed, copied to every user; the corpus
  # user's own.
  build_seed_maildir "$dir/seed" "$seed_dir" || die "could not build the seed maildir"
  build_seed_maildir "$dir/corpus-seed" "$corpus_seed_dir" || die "could not build the corpus maildir"
  : >"$dir/users.tmp"
  for i in "${!users[@]}" corpus; do
    if [ "$i" = corpus ]; then
      u=$corpus_user seed=$dir/corpus-seed password=$corpus_password
    else
      u=${users[$i]} seed=$dir/seed password=${passwords[$i]}
    fi
    mkdir -p "$dir/home/$u" || die "cannot create $dir/home/$u"
    # The corpus maildir has one user (and 7 MB): moved, not copied.
    if [ "$i" = corpus ]; then
      mv "$seed" "$dir/home/$u/Maildir" || die "cannot seed $u"
    else
      cp -a "$seed" "$dir/home/$u/Maildir" || die "cannot seed $u"
    fi
    [ "${WF_DOVECOT_DEBUG:-0}" = 1 ] && mkdir -p "$dir/home/$u/rawlog"
    echo "$u:{PLAIN}$password:$mail_uid:$mail_gid::$dir/home/$u::" >>"$dir/users.tmp"
  done
  mv "$dir/users.tmp" "$dir/users"
  rm -rf "$dir/seed" "$dir/corpus-seed"

  if [ "$uid" = 0 ]; then
    # The auth process (user dovecot) reads the passwd-file and the mail
    # processes (uid dovecot) work in the homes.
    chmod 0711 "$dir"
    chown -R "$mail_uid:$mail_gid" "$dir/home"
    chgrp "$internal_group" "$dir/users" && chmod 0640 "$dir/users"
    if command -v setpriv >/dev/null &&
      ! setpriv --reuid="$mail_uid" --regid="$mail_gid" --clear-groups test -r "$dir/users" -a -x "$dir/home" 2>/dev/null; then
      die "user dovecot cannot reach $dir (a parent directory is closed to it); use a directory under /tmp"
    fi
  fi

  timeout=${WF_DOVECOT_START_TIMEOUT:-15}
  for attempt in $(seq 1 20); do
    # Below the kernel's ephemeral range, so that client sockets do not
    # take our port between the choice and the bind.
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 12000))
    # The TLS listeners take the ports right after it.
    write_config "$port" "$internal_user" "$internal_group" "$login_user" "$mail_uid" "$mail_gid"
    dovecot -c "$dir/dovecot.conf" >"$dir/log/start.err" 2>&1
    rc=$?
    [ "$rc" = 0 ] && break
    if grep -q 'Address already in use' "$dir/log/start.err"; then
      note "port $port is taken; trying another"
      continue
    fi
    show_log
    die "dovecot did not start (exit code $rc)"
  done
  [ "$rc" = 0 ] || { show_log; die "no free port found after $attempt attempts"; }

  deadline=$(($(now_ms) + timeout * 1000))
  until greets "$port" 2>/dev/null; do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      show_log
      cmd_stop
      die "no IMAP greeting on 127.0.0.1:$port within $timeout s"
    fi
    if ! master_pid >/dev/null; then
      show_log
      die "dovecot exited during start-up"
    fi
    sleep 0.02
  done

  write_env "$port" || die "cannot write $dir/env"
  note "listening on 127.0.0.1:$port (pid $(master_pid), $dir)"
}

[ $# -eq 2 ] || usage
case $2 in '') usage ;; esac
case $1 in
  start) mkdir -p "$2" 2>/dev/null || die "cannot create $2" ;;
  stop) [ -d "$2" ] || exit 0 ;;
esac
# The config refers to everything by absolute path; resolve symlinks so the
# master's command line (which `stop` checks) is the same each time.
dir=$(cd "$2" && pwd -P) || die "cannot enter $2"

case $1 in
  start) cmd_start ;;
  stop) cmd_stop ;;
  *) usage ;;
esac
