/* Extraction benchmark peer: GMime 3. For each message file, reads the
 * whole text into memory (as our component is handed it), parses it, and
 * writes every decoded leaf part (descending into multiparts and attached
 * messages) to a file in TEMP_DIR, removing the files after each message
 * as our record does when it is freed.
 * Usage: gmime_extract TEMP_DIR FILE...
 */
#include <gmime/gmime.h>
#include <stdio.h>
#include <unistd.h>

static guint64 parts, decoded_bytes;
static const char *temp_dir;
static GPtrArray *written;

static void leaf(GMimePart *part) {
  GMimeDataWrapper *content = g_mime_part_get_content(part);
  if (!content) return;
  char *path = g_strdup_printf("%s/g%llu", temp_dir, (unsigned long long)parts);
  GError *err = NULL;
  GMimeStream *out = g_mime_stream_file_open(path, "wb", &err);
  if (!out) {
    fprintf(stderr, "%s: %s\n", path, err->message);
    g_error_free(err);
    g_free(path);
    return;
  }
  /* write_to_stream undoes the Content-Transfer-Encoding. */
  gssize n = g_mime_data_wrapper_write_to_stream(content, out);
  g_mime_stream_flush(out);
  g_object_unref(out);
  if (n > 0) decoded_bytes += (guint64)n;
  ++parts;
  g_ptr_array_add(written, path);
}

static void walk(GMimeObject *obj) {
  if (GMIME_IS_MULTIPART(obj)) {
    GMimeMultipart *mp = GMIME_MULTIPART(obj);
    int n = g_mime_multipart_get_count(mp);
    for (int i = 0; i < n; i++) walk(g_mime_multipart_get_part(mp, i));
  } else if (GMIME_IS_MESSAGE_PART(obj)) {
    GMimeMessage *m = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
    if (m && m->mime_part) walk(m->mime_part);
  } else if (GMIME_IS_PART(obj)) {
    leaf(GMIME_PART(obj));
  }
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s TEMP_DIR FILE...\n", argv[0]);
    return 2;
  }
  temp_dir = argv[1];
  g_mime_init();
  written = g_ptr_array_new_with_free_func(g_free);
  guint64 messages = 0, text_bytes = 0;
  int failures = 0;
  for (int i = 2; i < argc; i++) {
    gchar *data;
    gsize len;
    if (!g_file_get_contents(argv[i], &data, &len, NULL)) { ++failures; continue; }
    text_bytes += len;
    /* The stream takes the buffer over: no second copy of the text. */
    GByteArray *bytes = g_byte_array_new_take((guint8 *)data, len);
    GMimeStream *stream = g_mime_stream_mem_new_with_byte_array(bytes);
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_object_unref(stream);
    GMimeMessage *msg = g_mime_parser_construct_message(parser, NULL);
    g_object_unref(parser);
    if (!msg) {
      fprintf(stderr, "%s: not parsed\n", argv[i]);
      ++failures;
    } else {
      if (msg->mime_part) walk(msg->mime_part);
      g_object_unref(msg);
    }
    for (guint k = 0; k < written->len; k++) unlink((const char *)written->pdata[k]);
    g_ptr_array_set_size(written, 0);
    ++messages;
  }
  printf("messages=%llu parts=%llu text_bytes=%llu decoded_bytes=%llu\n",
         (unsigned long long)messages, (unsigned long long)parts,
         (unsigned long long)text_bytes, (unsigned long long)decoded_bytes);
  g_ptr_array_free(written, TRUE);
  g_mime_shutdown();
  return failures ? 1 : 0;
}
