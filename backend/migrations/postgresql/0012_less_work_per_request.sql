-- Less of the database's work for each request, the same rights.

-- A horoscope is read by its owner or by staff. The staff check ran first, once for every read (a function call
-- with the rights of its owner), since the row policies are tried in turn: the owner's own rows now pass before
-- it is asked, and it runs only for rows that are not the caller's.
ALTER POLICY staff_read ON horoscopes USING (user_id = meridova_caller_id() OR (SELECT meridova_caller_is_staff()));

-- A session names its user, and a session row cannot outlive its user's row (its user id references the account,
-- deleted with it): the session alone answers, without a join to the accounts. The server now writes the check in
-- the statement that starts a request (a function call per request was most of its cost) and calls this only to
-- fail; the old check stays, the same, for servers started before this migration.
CREATE OR REPLACE FUNCTION meridova_require_session(p_session text, p_user text) RETURNS void
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM auth_sessions WHERE id = p_session AND user_id = p_user) THEN
    RAISE EXCEPTION 'Session not found' USING ERRCODE = 'MR401';
  END IF;
END $$;

CREATE FUNCTION meridova_session_ended() RETURNS text
LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'Session not found' USING ERRCODE = 'MR401';
END $$;
REVOKE ALL ON FUNCTION meridova_session_ended() FROM PUBLIC;

-- A row's owner read from its own column in place: a call of sync_log_owner with its owner's rights, per changed
-- row, for what one field gives. A parent's owner is still looked up by sync_log_owner.
CREATE OR REPLACE FUNCTION sync_log_note() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  changed record;
  owner_id text;
BEGIN
  IF TG_OP = 'UPDATE' AND OLD.id IS DISTINCT FROM NEW.id THEN
    -- A changed id ends the old row and starts a new one.
    DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = OLD.id;
    INSERT INTO sync_log (table_name, row_id, owner, deleted)
      VALUES (TG_TABLE_NAME, OLD.id, sync_log_owner(to_jsonb(OLD), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]), 1);
  END IF;
  IF TG_OP = 'DELETE' THEN changed := OLD; ELSE changed := NEW; END IF;
  IF TG_ARGV[0] = 'column' THEN
    owner_id := to_jsonb(changed) ->> TG_ARGV[1];
  ELSIF TG_ARGV[0] = 'parent' THEN
    owner_id := sync_log_owner(to_jsonb(changed), TG_ARGV[0], TG_ARGV[1], TG_ARGV[2], TG_ARGV[3]);
  END IF;
  DELETE FROM sync_log WHERE table_name = TG_TABLE_NAME AND row_id = changed.id;
  INSERT INTO sync_log (table_name, row_id, owner, deleted)
    VALUES (TG_TABLE_NAME, changed.id, owner_id, CASE WHEN TG_OP = 'DELETE' THEN 1 ELSE 0 END);
  RETURN NULL;
END $$;

-- A user's horoscopes are found by the index that also gives them newest first (its leading column is the owner):
-- the owner's index alone was one more entry to write with every new horoscope.
DROP INDEX horoscopes_owner;
