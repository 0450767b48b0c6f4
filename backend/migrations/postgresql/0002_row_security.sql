-- Ownership held by the database itself. Requests of the table interface run under meridova_caller with the
-- caller's user id in "meridova.user_id" (and the id a read by link names in "meridova.shared_id") for their
-- transaction; the policies below then refuse every other user's row, whatever the server's own checks did.
DO $$
BEGIN
  -- Roles belong to the whole cluster, while the migration lock holds for one database: servers of other
  -- databases may create it at the same moment.
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'meridova_caller') THEN
    BEGIN
      CREATE ROLE meridova_caller NOLOGIN;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
  END IF;
  -- The server's own account switches to it (unless an administrator made it a member beforehand, and the
  -- account holds no right to grant the role).
  IF NOT pg_has_role(current_user, 'meridova_caller', 'MEMBER') THEN
    BEGIN
      EXECUTE format('GRANT meridova_caller TO %I', current_user);
    EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL;
    END;
  END IF;
END $$;

GRANT USAGE ON SCHEMA public TO meridova_caller;

CREATE FUNCTION meridova_caller_id() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT NULLIF(current_setting('meridova.user_id', true), '') $$;

CREATE FUNCTION meridova_shared_id() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT NULLIF(current_setting('meridova.shared_id', true), '') $$;

-- Reads the roles as their owner: the roles table's own policy asks it.
CREATE FUNCTION meridova_caller_is_staff() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM user_roles WHERE user_id = meridova_caller_id() AND role IN ('admin', 'owner'))
$$;

DO $$
DECLARE
  t text;
BEGIN
  -- Rows of their owner alone.
  FOREACH t IN ARRAY ARRAY['horoscopes', 'events', 'horoscope_configurations', 'horoscope_configuration_settings', 'horoscope_themes', 'horoscope_theme_settings', 'user_settings', 'horoscope_filters', 'horoscope_filter_groups', 'event_filters', 'event_filter_groups', 'chats'] LOOP
    EXECUTE format('CREATE POLICY own_rows ON %I USING (user_id = meridova_caller_id()) '
                   'WITH CHECK (user_id = meridova_caller_id())', t);
  END LOOP;
  -- Their owner reads them, staff read and write all.
  FOREACH t IN ARRAY ARRAY['user_roles', 'chart_shares'] LOOP
    EXECUTE format('CREATE POLICY read_own ON %I FOR SELECT USING (user_id = meridova_caller_id() OR meridova_caller_is_staff())', t);
  END LOOP;
  -- Everybody reads them, staff write.
  FOREACH t IN ARRAY ARRAY['public_events', 'app_urls', 'remote_messages', 'app_versions', 'app_requirements'] LOOP
    EXECUTE format('CREATE POLICY read_all ON %I FOR SELECT USING (true)', t);
  END LOOP;
  FOREACH t IN ARRAY ARRAY['public_events', 'app_urls', 'remote_messages', 'app_versions', 'app_requirements', 'user_roles', 'chart_shares'] LOOP
    EXECUTE format('CREATE POLICY staff_write ON %I USING (meridova_caller_is_staff()) WITH CHECK (meridova_caller_is_staff())', t);
  END LOOP;
  -- Every table of the table interface: reachable by the role, its rows behind the policies.
  FOREACH t IN ARRAY ARRAY['horoscopes', 'events', 'public_events', 'horoscope_configurations', 'horoscope_configuration_settings', 'horoscope_themes', 'horoscope_theme_settings', 'user_settings', 'horoscope_filters', 'horoscope_filter_groups', 'event_filters', 'event_filter_groups', 'chats', 'app_urls', 'remote_messages', 'app_versions', 'app_requirements', 'messages', 'user_roles', 'chart_shares'] LOOP
    EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON %I TO meridova_caller', t);
    EXECUTE format('ALTER TABLE %I ENABLE ROW LEVEL SECURITY', t);
  END LOOP;
END $$;

-- A chat's messages are its owner's.
CREATE POLICY own_chats ON messages USING (chat_id IN (SELECT id FROM chats WHERE user_id = meridova_caller_id()))
  WITH CHECK (chat_id IN (SELECT id FROM chats WHERE user_id = meridova_caller_id()));

-- Configurations and themes (with their settings) are read by whoever names their id in a link.
CREATE POLICY read_by_link ON horoscope_configurations FOR SELECT USING (id = meridova_shared_id());
CREATE POLICY read_by_link ON horoscope_configuration_settings FOR SELECT USING (configuration_id = meridova_shared_id());
CREATE POLICY read_by_link ON horoscope_themes FOR SELECT USING (id = meridova_shared_id());
CREATE POLICY read_by_link ON horoscope_theme_settings FOR SELECT USING (theme_id = meridova_shared_id());
