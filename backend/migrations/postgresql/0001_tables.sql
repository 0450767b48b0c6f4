-- The server's tables on PostgreSQL. Texts compare byte by byte (collation "C"), as the embedded database
-- compares them, so that orderings and unique values agree between the two.

CREATE TABLE auth_users (
  id TEXT COLLATE "C" PRIMARY KEY,
  email TEXT COLLATE "C" NOT NULL,
  password_hash TEXT NOT NULL,
  email_confirmed_at TEXT COLLATE "C",
  user_metadata TEXT NOT NULL DEFAULT '{}',
  last_sign_in_at TEXT COLLATE "C",
  created_at TEXT COLLATE "C" NOT NULL,
  updated_at TEXT COLLATE "C" NOT NULL,
  email_key TEXT COLLATE "C");
CREATE UNIQUE INDEX auth_users_email ON auth_users (lower(email));
CREATE UNIQUE INDEX auth_users_email_key ON auth_users (email_key);

CREATE TABLE auth_sessions (
  id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  created_at TEXT COLLATE "C" NOT NULL);

CREATE TABLE auth_refresh_tokens (
  token_hash TEXT COLLATE "C" PRIMARY KEY,
  session_id TEXT COLLATE "C" NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,
  revoked BIGINT NOT NULL DEFAULT 0,
  created_at TEXT COLLATE "C" NOT NULL);

CREATE TABLE auth_link_tokens (
  token_hash TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  kind TEXT COLLATE "C" NOT NULL,
  payload TEXT NOT NULL DEFAULT '',
  expires_at BIGINT NOT NULL);

CREATE TABLE user_keys (
  user_id TEXT COLLATE "C" NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,
  version BIGINT NOT NULL,
  sealed_key BYTEA NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY (user_id, version));

CREATE TABLE function_replies (
  scope TEXT COLLATE "C" NOT NULL,
  key TEXT COLLATE "C" NOT NULL,
  status BIGINT NOT NULL,
  content_type TEXT NOT NULL,
  body BYTEA NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (scope, key));

-- The assistant's own record of each conversation; seq keeps the order of turns said in the same millisecond.
CREATE TABLE assistant_chats (
  chat_id TEXT COLLATE "C" PRIMARY KEY,
  user_id TEXT COLLATE "C" NOT NULL,
  linked BIGINT NOT NULL DEFAULT 0,
  pending_call TEXT COLLATE "C",
  created_at TEXT COLLATE "C" NOT NULL);
CREATE TABLE assistant_turns (
  id TEXT COLLATE "C" PRIMARY KEY,
  seq BIGINT GENERATED ALWAYS AS IDENTITY,
  chat_id TEXT COLLATE "C" NOT NULL,
  role TEXT COLLATE "C" NOT NULL,
  content BYTEA NOT NULL,
  created_at TEXT COLLATE "C" NOT NULL);
CREATE INDEX assistant_turns_chat ON assistant_turns (chat_id, created_at);

-- The tables of the table interface.
CREATE TABLE "horoscopes" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C",
  "name" TEXT COLLATE "C",
  "last_name" TEXT COLLATE "C",
  "description" TEXT COLLATE "C",
  "time_stamp" TEXT COLLATE "C",
  "time_unknown" BIGINT,
  "location" TEXT COLLATE "C",
  "location_unknown" BIGINT,
  "timezone" TEXT COLLATE "C",
  "latitude" DOUBLE PRECISION,
  "longitude" DOUBLE PRECISION,
  "name_enc" TEXT COLLATE "C",
  "last_name_enc" TEXT COLLATE "C",
  "description_enc" TEXT COLLATE "C",
  "time_stamp_enc" TEXT COLLATE "C",
  "time_unknown_enc" TEXT COLLATE "C",
  "location_enc" TEXT COLLATE "C",
  "location_unknown_enc" TEXT COLLATE "C",
  "timezone_enc" TEXT COLLATE "C",
  "latitude_enc" TEXT COLLATE "C",
  "longitude_enc" TEXT COLLATE "C");
CREATE INDEX "horoscopes_owner" ON "horoscopes" ("user_id");
CREATE TABLE "events" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "name" TEXT COLLATE "C",
  "description" TEXT COLLATE "C",
  "time_unknown" BIGINT,
  "location_unknown" BIGINT,
  "time_stamp" TEXT COLLATE "C",
  "timezone" TEXT COLLATE "C",
  "location" TEXT COLLATE "C",
  "latitude" DOUBLE PRECISION,
  "longitude" DOUBLE PRECISION,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "events_owner" ON "events" ("user_id");
CREATE TABLE "public_events" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "planet_1" TEXT COLLATE "C",
  "planet_2" TEXT COLLATE "C",
  "type" TEXT COLLATE "C",
  "value" TEXT COLLATE "C",
  "description" TEXT COLLATE "C",
  "time_stamp" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE TABLE "horoscope_configurations" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "name" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "horoscope_configurations_owner" ON "horoscope_configurations" ("user_id");
CREATE TABLE "horoscope_configuration_settings" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "configuration_id" TEXT COLLATE "C",
  "setting_key" TEXT COLLATE "C",
  "setting_value" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "horoscope_configuration_settings_owner" ON "horoscope_configuration_settings" ("user_id");
CREATE TABLE "horoscope_themes" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "name" TEXT COLLATE "C",
  "is_light" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "horoscope_themes_owner" ON "horoscope_themes" ("user_id");
CREATE TABLE "horoscope_theme_settings" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "theme_id" TEXT COLLATE "C",
  "setting_key" TEXT COLLATE "C",
  "setting_value" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "horoscope_theme_settings_owner" ON "horoscope_theme_settings" ("user_id");
CREATE TABLE "user_settings" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "ai_chat_history_enabled" BIGINT,
  "newsletter_subscribed" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "user_settings_owner" ON "user_settings" ("user_id");
CREATE TABLE "horoscope_filters" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "enabled" BIGINT,
  "data" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C",
  "last_enabled_at" TEXT COLLATE "C");
CREATE INDEX "horoscope_filters_owner" ON "horoscope_filters" ("user_id");
CREATE TABLE "horoscope_filter_groups" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "internal_operator" TEXT COLLATE "C",
  "operator_before" TEXT COLLATE "C",
  "position" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "horoscope_filter_groups_owner" ON "horoscope_filter_groups" ("user_id");
CREATE TABLE "event_filters" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "enabled" BIGINT,
  "data" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C",
  "last_enabled_at" TEXT COLLATE "C");
CREATE INDEX "event_filters_owner" ON "event_filters" ("user_id");
CREATE TABLE "event_filter_groups" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "internal_operator" TEXT COLLATE "C",
  "operator_before" TEXT COLLATE "C",
  "position" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE INDEX "event_filter_groups_owner" ON "event_filter_groups" ("user_id");
CREATE TABLE "chats" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "initial_horoscope_id" TEXT COLLATE "C",
  "initial_horoscope_type" TEXT COLLATE "C",
  "initial_transit_time" TEXT COLLATE "C",
  "is_temporary" BIGINT,
  "last_active_at" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "title" TEXT COLLATE "C",
  "title_enc" TEXT COLLATE "C");
CREATE INDEX "chats_owner" ON "chats" ("user_id");
CREATE TABLE "app_urls" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "key" TEXT COLLATE "C",
  "url_en" TEXT COLLATE "C",
  "url_de" TEXT COLLATE "C",
  "description" TEXT COLLATE "C",
  "is_active" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE TABLE "remote_messages" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "content" TEXT COLLATE "C",
  "level" TEXT COLLATE "C",
  "presentation" TEXT COLLATE "C",
  "blocking" BIGINT,
  "repeat_on_startup" BIGINT,
  "start_at" TEXT COLLATE "C",
  "end_at" TEXT COLLATE "C",
  "min_app_version" TEXT COLLATE "C",
  "max_app_version" TEXT COLLATE "C",
  "min_build" BIGINT,
  "max_build" BIGINT,
  "platforms" TEXT COLLATE "C",
  "priority" BIGINT,
  "show_immediately" BIGINT,
  "dedup_key" TEXT COLLATE "C",
  "revision" BIGINT,
  "audience" TEXT COLLATE "C",
  "is_active" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE TABLE "app_versions" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "platform" TEXT COLLATE "C",
  "version" TEXT COLLATE "C",
  "build_number" BIGINT,
  "released_at" TEXT COLLATE "C",
  "release_notes" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE TABLE "app_requirements" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "platform" TEXT COLLATE "C",
  "min_required_build" BIGINT,
  "required_at" TEXT COLLATE "C",
  "recommended_build" BIGINT,
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C");
CREATE TABLE "messages" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "chat_id" TEXT COLLATE "C",
  "role" TEXT COLLATE "C",
  "data" TEXT COLLATE "C",
  "feedback" BIGINT,
  "created_at" TEXT COLLATE "C",
  "content" TEXT COLLATE "C",
  "content_enc" TEXT COLLATE "C");
CREATE TABLE "user_roles" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "role" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C");
CREATE INDEX "user_roles_owner" ON "user_roles" ("user_id");
CREATE TABLE "chart_shares" (
  id TEXT COLLATE "C" PRIMARY KEY,
  "user_id" TEXT COLLATE "C",
  "status" TEXT COLLATE "C",
  "expires_at" TEXT COLLATE "C",
  "created_at" TEXT COLLATE "C",
  "updated_at" TEXT COLLATE "C",
  "input" TEXT COLLATE "C",
  "options" TEXT COLLATE "C");
CREATE INDEX "chart_shares_owner" ON "chart_shares" ("user_id");
CREATE UNIQUE INDEX "user_settings_user_id_key" ON "user_settings" ("user_id");
CREATE UNIQUE INDEX "public_events_unique_1" ON "public_events" (planet_1, COALESCE(planet_2, ''), type, value, time_stamp);
CREATE INDEX "messages_chat" ON "messages" ("chat_id");

-- One entry per changed row, numbered in the order the changes were committed: the sync stream sends what
-- follows a client's checkpoint. owner is the user whose row it is (NULL for rows everybody reads).
CREATE TABLE sync_log (
  seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  table_name TEXT COLLATE "C" NOT NULL,
  row_id TEXT COLLATE "C" NOT NULL,
  owner TEXT COLLATE "C",
  deleted BIGINT NOT NULL);
CREATE UNIQUE INDEX sync_log_row ON sync_log (table_name, row_id);
CREATE INDEX sync_log_owner ON sync_log (owner, seq);

-- The owner of a row, found as the trigger's arguments say: ('column', the owner column) or ('parent', the
-- parent table, the row's column naming the parent, the parent's owner column); none for rows everybody reads.
CREATE FUNCTION sync_log_owner(row_data jsonb, how text, a text, b text, c text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  found text;
BEGIN
  IF how = 'column' THEN
    RETURN row_data ->> a;
  ELSIF how = 'parent' THEN
    EXECUTE format('SELECT %I FROM %I WHERE id = $1', c, a) INTO found USING row_data ->> b;
    RETURN found;
  END IF;
  RETURN NULL;
END $$;

CREATE FUNCTION sync_log_note() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  changed record;
  owner_id text;
BEGIN
  -- Writers append one at a time until they commit: numbers are then handed out in commit order, and a
  -- reader that saw number n has seen every number below it, whichever process wrote them.
  LOCK TABLE sync_log IN EXCLUSIVE MODE;
  IF TG_OP = 'UPDATE' AND OLD.id IS DISTINCT FROM NEW.id THEN
    -- A changed id ends the old row and starts a new one.
    DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = OLD.id;
    INSERT INTO sync_log (table_name, row_id, owner, deleted)
      VALUES (TG_TABLE_NAME, OLD.id, sync_log_owner(to_jsonb(OLD), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]), 1);
  END IF;
  IF TG_OP = 'DELETE' THEN changed := OLD; ELSE changed := NEW; END IF;
  owner_id := sync_log_owner(to_jsonb(changed), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]);
  DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = changed.id;
  INSERT INTO sync_log (table_name, row_id, owner, deleted)
    VALUES (TG_TABLE_NAME, changed.id, owner_id, CASE WHEN TG_OP = 'DELETE' THEN 1 ELSE 0 END);
  PERFORM pg_notify('meridova_changes', TG_TABLE_NAME || ' ' || COALESCE(owner_id, ''));
  RETURN NULL;
END $$;

CREATE TRIGGER "horoscopes__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscopes" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "events__sync" AFTER INSERT OR UPDATE OR DELETE ON "events" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "public_events__sync" AFTER INSERT OR UPDATE OR DELETE ON "public_events" FOR EACH ROW EXECUTE FUNCTION sync_log_note('none');
CREATE TRIGGER "horoscope_configurations__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscope_configurations" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "horoscope_configuration_settings__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscope_configuration_settings" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "horoscope_themes__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscope_themes" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "horoscope_theme_settings__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscope_theme_settings" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "user_settings__sync" AFTER INSERT OR UPDATE OR DELETE ON "user_settings" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "horoscope_filters__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscope_filters" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "horoscope_filter_groups__sync" AFTER INSERT OR UPDATE OR DELETE ON "horoscope_filter_groups" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "event_filters__sync" AFTER INSERT OR UPDATE OR DELETE ON "event_filters" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "event_filter_groups__sync" AFTER INSERT OR UPDATE OR DELETE ON "event_filter_groups" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "chats__sync" AFTER INSERT OR UPDATE OR DELETE ON "chats" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "app_urls__sync" AFTER INSERT OR UPDATE OR DELETE ON "app_urls" FOR EACH ROW EXECUTE FUNCTION sync_log_note('none');
CREATE TRIGGER "remote_messages__sync" AFTER INSERT OR UPDATE OR DELETE ON "remote_messages" FOR EACH ROW EXECUTE FUNCTION sync_log_note('none');
CREATE TRIGGER "app_versions__sync" AFTER INSERT OR UPDATE OR DELETE ON "app_versions" FOR EACH ROW EXECUTE FUNCTION sync_log_note('none');
CREATE TRIGGER "app_requirements__sync" AFTER INSERT OR UPDATE OR DELETE ON "app_requirements" FOR EACH ROW EXECUTE FUNCTION sync_log_note('none');
CREATE TRIGGER "messages__sync" AFTER INSERT OR UPDATE OR DELETE ON "messages" FOR EACH ROW EXECUTE FUNCTION sync_log_note('parent', 'chats', 'chat_id', 'user_id');
CREATE TRIGGER "user_roles__sync" AFTER INSERT OR UPDATE OR DELETE ON "user_roles" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
CREATE TRIGGER "chart_shares__sync" AFTER INSERT OR UPDATE OR DELETE ON "chart_shares" FOR EACH ROW EXECUTE FUNCTION sync_log_note('column', 'user_id');
