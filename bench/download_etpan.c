/* The libetpan peer of bench/download.sh: its IMAP client fetches message
 * N's RFC822, its MIME parser parses the text, and every leaf part
 * (multiparts and attached messages descended into) is decoded by
 * mailmime_part_parse and written to a file of its own in TEMP_DIR.
 *
 *   download_etpan HOST PORT USER PASSWORD MAILBOX N TEMP_DIR
 *
 * Prints "etpan download <bytes> <seconds> <peak-rise> <peak> <parts>
 * <decoded-bytes>" as the other peers do: the seconds from the FETCH to
 * the last part file written, the resident set's high-water mark over
 * what the process held before it connected, and that mark (VmRSS and
 * VmHWM of /proc/self/status). The part files are deleted after the clock
 * stops. */
#include <libetpan/libetpan.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct tally {
  const char *temp_dir;
  unsigned long parts;
  unsigned long long decoded;
  int failed;
};

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* VmRSS and VmHWM in bytes. */
static void memory_now(double *rss, double *peak) {
  char line[256];
  double kb;
  FILE *status = fopen("/proc/self/status", "r");
  *rss = *peak = 0;
  if (status == NULL) return;
  while (fgets(line, sizeof line, status) != NULL) {
    if (sscanf(line, "VmRSS: %lf kB", &kb) == 1) *rss = kb * 1024;
    if (sscanf(line, "VmHWM: %lf kB", &kb) == 1) *peak = kb * 1024;
  }
  fclose(status);
}

static void part_path(char *path, size_t size, const char *temp_dir, unsigned long n) {
  snprintf(path, size, "%s/etpan-part%lu", temp_dir, n);
}

static void write_leaf(struct tally *tally, struct mailmime_data *data) {
  char path[4096];
  char *decoded = NULL;
  size_t decoded_length = 0, index = 0;
  FILE *out;
  if (data == NULL || data->dt_type != MAILMIME_DATA_TEXT) return;
  if (mailmime_part_parse(data->dt_data.dt_text.dt_data, data->dt_data.dt_text.dt_length, &index,
                          data->dt_encoding, &decoded, &decoded_length) != MAILIMF_NO_ERROR) {
    tally->failed = 1;
    return;
  }
  part_path(path, sizeof path, tally->temp_dir, tally->parts);
  out = fopen(path, "wb");
  if (out == NULL || fwrite(decoded, 1, decoded_length, out) != decoded_length) tally->failed = 1;
  if (out != NULL) fclose(out);
  mailmime_decoded_part_free(decoded);
  tally->parts++;
  tally->decoded += decoded_length;
}

static void walk(struct tally *tally, struct mailmime *mime) {
  clistiter *cur;
  switch (mime->mm_type) {
    case MAILMIME_SINGLE:
      write_leaf(tally, mime->mm_data.mm_single);
      break;
    case MAILMIME_MULTIPLE:
      for (cur = clist_begin(mime->mm_data.mm_multipart.mm_mp_list); cur != NULL; cur = clist_next(cur)) {
        walk(tally, clist_content(cur));
      }
      break;
    case MAILMIME_MESSAGE:
      if (mime->mm_data.mm_message.mm_msg_mime != NULL) walk(tally, mime->mm_data.mm_message.mm_msg_mime);
      break;
  }
}

/* The RFC822 text of the first FETCH response in result, or NULL. */
static const char *rfc822_of(clist *result, size_t *length) {
  clistiter *cur, *item;
  for (cur = clist_begin(result); cur != NULL; cur = clist_next(cur)) {
    struct mailimap_msg_att *att = clist_content(cur);
    for (item = clist_begin(att->att_list); item != NULL; item = clist_next(item)) {
      struct mailimap_msg_att_item *one = clist_content(item);
      if (one->att_type == MAILIMAP_MSG_ATT_ITEM_STATIC &&
          one->att_data.att_static->att_type == MAILIMAP_MSG_ATT_RFC822) {
        *length = one->att_data.att_static->att_data.att_rfc822.att_length;
        return one->att_data.att_static->att_data.att_rfc822.att_content;
      }
    }
  }
  return NULL;
}

int main(int argc, char **argv) {
  mailimap *imap;
  struct mailimap_set *set;
  struct mailimap_fetch_type *type;
  struct mailmime *mime = NULL;
  struct tally tally = {0};
  clist *result = NULL;
  const char *text;
  size_t length = 0, index = 0;
  double start_rss, peak, rss, begun, seconds;
  unsigned long i;
  char path[4096];
  int code = 1;

  if (argc < 8) {
    fprintf(stderr, "usage: %s HOST PORT USER PASSWORD MAILBOX N TEMP_DIR\n", argv[0]);
    return 2;
  }
  memory_now(&start_rss, &peak);
  tally.temp_dir = argv[7];
  imap = mailimap_new(0, NULL);
  if (imap == NULL) return 1;
  mailimap_set_timeout(imap, 120);
  if (mailimap_socket_connect(imap, argv[1], (uint16_t)atoi(argv[2])) != MAILIMAP_NO_ERROR_NON_AUTHENTICATED ||
      mailimap_login(imap, argv[3], argv[4]) != MAILIMAP_NO_ERROR ||
      mailimap_examine(imap, argv[5]) != MAILIMAP_NO_ERROR) {
    fprintf(stderr, "etpan: cannot log in and examine %s\n", argv[5]);
    mailimap_free(imap);
    return 1;
  }

  begun = now_seconds();
  set = mailimap_set_new_single((uint32_t)strtoul(argv[6], NULL, 10));
  type = mailimap_fetch_type_new_fetch_att_list_empty();
  mailimap_fetch_type_new_fetch_att_list_add(type, mailimap_fetch_att_new_rfc822());
  if (mailimap_fetch(imap, set, type, &result) == MAILIMAP_NO_ERROR &&
      (text = rfc822_of(result, &length)) != NULL &&
      mailmime_parse(text, length, &index, &mime) == MAILIMF_NO_ERROR) {
    walk(&tally, mime);
    seconds = now_seconds() - begun;
    memory_now(&rss, &peak);
    if (!tally.failed) {
      printf("etpan download %lu %.6f %.0f %.0f %lu %llu\n", (unsigned long)length, seconds, peak - start_rss, peak,
             tally.parts, tally.decoded);
      code = 0;
    }
  } else {
    fprintf(stderr, "etpan: the FETCH or the parse failed\n");
  }
  for (i = 0; i < tally.parts; ++i) {
    part_path(path, sizeof path, tally.temp_dir, i);
    unlink(path);
  }
  if (mime != NULL) mailmime_free(mime);
  if (result != NULL) mailimap_fetch_list_free(result);
  mailimap_fetch_type_free(type);
  mailimap_set_free(set);
  mailimap_logout(imap);
  mailimap_free(imap);
  return code;
}
